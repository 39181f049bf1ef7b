// The line settings reach the device when the port opens; values the line cannot take are
// replaced by their defaults, so the properties then show what applies.

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <ostream>

#include "scanner_fixture.h"
#include "termios_recorder.h"

namespace velmor_test {
namespace {

// One row per parametrized test: the property, the value written, the value it reads back once the
// port has opened, a check of termios, a label and whether the line should keep it. For example,
// Speed 14400 expects B9600 on the line and 9600 read back.
struct SettingCase {
    const char16_t* prop;
    int32_t written;
    // Equals written when the value is taken; otherwise it is the default the add-in put in its
    // place.
    int32_t readBack;
    // Applied both to the settings the add-in asked for and to those the line reports.
    bool (*applied)(const termios&);
    const char* what;
    bool lineKeepsIt;  // a pseudo-terminal forces 8 data bits and no parity
};
// gtest prints the parameter with this; narrowing each char16_t to char is enough for these ASCII
// property names.
void PrintTo(const SettingCase& c, std::ostream* out) {
    for (const char16_t* p = c.prop; *p != 0; ++p) *out << static_cast<char>(*p);
    *out << " " << c.what;
}

// Both directions must match, since the line has separate input and output speeds.
bool speed_is(const termios& t, speed_t s) { return cfgetispeed(&t) == s && cfgetospeed(&t) == s; }
// CMSPAR with PARENB would mean mark or space parity, so the "mark->none" row wants all three bits
// clear.
tcflag_t parity(const termios& t) { return t.c_cflag & (PARENB | PARODD | CMSPAR); }

// The row order gives the index that case_name puts in front of each test name.
const SettingCase kSettings[] = {
    {u"Speed", 1200, 1200, [](const termios& t) { return speed_is(t, B1200); }, "1200", true},
    {u"Speed", 2400, 2400, [](const termios& t) { return speed_is(t, B2400); }, "2400", true},
    {u"Speed", 4800, 4800, [](const termios& t) { return speed_is(t, B4800); }, "4800", true},
    {u"Speed", 9600, 9600, [](const termios& t) { return speed_is(t, B9600); }, "9600", true},
    {u"Speed", 19200, 19200, [](const termios& t) { return speed_is(t, B19200); }, "19200", true},
    {u"Speed", 38400, 38400, [](const termios& t) { return speed_is(t, B38400); }, "38400", true},
    {u"Speed", 57600, 57600, [](const termios& t) { return speed_is(t, B57600); }, "57600", true},
    {u"Speed", 115200, 115200, [](const termios& t) { return speed_is(t, B115200); }, "115200", true},
    {u"Speed", 230400, 230400, [](const termios& t) { return speed_is(t, B230400); }, "230400", true},
    {u"Speed", 460800, 460800, [](const termios& t) { return speed_is(t, B460800); }, "460800", true},
    {u"Speed", 921600, 921600, [](const termios& t) { return speed_is(t, B921600); }, "921600", true},
    {u"Speed", 14400, 9600, [](const termios& t) { return speed_is(t, B9600); }, "14400->9600", true},
    {u"Speed", -1, 9600, [](const termios& t) { return speed_is(t, B9600); }, "-1->9600", true},
    {u"DataBits", 5, 5, [](const termios& t) { return (t.c_cflag & CSIZE) == CS5; }, "5 bits", false},
    {u"DataBits", 6, 6, [](const termios& t) { return (t.c_cflag & CSIZE) == CS6; }, "6 bits", false},
    {u"DataBits", 7, 7, [](const termios& t) { return (t.c_cflag & CSIZE) == CS7; }, "7 bits", false},
    {u"DataBits", 8, 8, [](const termios& t) { return (t.c_cflag & CSIZE) == CS8; }, "8 bits", false},
    {u"DataBits", 9, 8, [](const termios& t) { return (t.c_cflag & CSIZE) == CS8; }, "9->8", false},
    {u"Parity", 0, 0, [](const termios& t) { return parity(t) == 0; }, "none", false},
    {u"Parity", 1, 1, [](const termios& t) { return parity(t) == (PARENB | PARODD); }, "odd", false},
    {u"Parity", 2, 2, [](const termios& t) { return parity(t) == PARENB; }, "even", false},
    {u"Parity", 3, 0, [](const termios& t) { return parity(t) == 0; }, "mark->none", false},
    {u"StopBits", 0, 0, [](const termios& t) { return (t.c_cflag & CSTOPB) == 0; }, "one", true},
    {u"StopBits", 2, 2, [](const termios& t) { return (t.c_cflag & CSTOPB) != 0; }, "two", true},
    {u"StopBits", 1, 0, [](const termios& t) { return (t.c_cflag & CSTOPB) == 0; }, "1->one", true},
    {u"StopChar", 4, 4, [](const termios& t) { return t.c_cc[VEOF] == 4; }, "EOF char 4", true},
};

// Every byte as it was sent, and nothing sent back: whatever the line's modes were before.
void expect_raw_input(const termios& t) {
    // No line editing, signal keys, extended processing or echo.
    EXPECT_EQ(t.c_lflag & (ICANON | ISIG | IEXTEN | ECHO | ECHONL), 0u) << "local modes";
    // No CR or NL translation, stripping, flow control or parity marking, so the bytes arrive as
    // sent.
    EXPECT_EQ(t.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | PARMRK), 0u)
        << "input processing";
    // A read returns as soon as one byte is there, with no timer between bytes.
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

// Whether a line of the system running the test keeps `settings` at all: qemu-user, for one,
// has no highest rate. Asked of a pseudo-terminal of its own.
bool system_keeps(const SettingCase& c, const termios& settings) {
    int master = -1;
    int slave = -1;
    termios wanted = settings;
    // If no pseudo-terminal can be opened, the answer is true, so the line is still checked rather
    // than skipped.
    if (openpty(&master, &slave, nullptr, &wanted, nullptr) != 0) return true;
    termios kept{};
    // Kept only when the settings read back from the slave side pass the case's own check.
    const bool keeps = tcgetattr(slave, &kept) == 0 && c.applied(kept);
    close(slave);
    close(master);
    return keeps;
}

class LineSettingsTest : public ScannerTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(LineSettingsTest, AppliedAtOpen) {
    const SettingCase& c = GetParam();
    // The line starts from the kernel's modes, so the raw checks below show what the add-in set
    // itself.
    attach(PtyScanner::Mode::kKernelDefaults);
    ASSERT_TRUE(component().setInt(c.prop, c.written));
    // Before a claim, even a value the line cannot take reads back as written, for example -1 for
    // Speed.
    EXPECT_EQ(component().readInt(c.prop), c.written) << "settings wait for the next open";
    ASSERT_TRUE(component().call(u"Claim"));
    termios requested{};
    // The requested settings are checked for every row, even those a pseudo-terminal rewrites.
    ASSERT_TRUE(requested_settings(scanner().path(), &requested)) << "no settings reached the line";
    EXPECT_TRUE(c.applied(requested)) << c.what;
    // Rows with lineKeepsIt false never check the line itself. Rows the system cannot keep print a
    // note instead of failing.
    if (c.lineKeepsIt && !system_keeps(c, requested)) {
        std::printf("not checked here (no line of this system keeps it): %s on the line\n", c.what);
    } else if (c.lineKeepsIt) {
        EXPECT_TRUE(c.applied(scanner().settings())) << c.what << " on the line";
    }
    // After the claim, the property shows what applies: DataBits written as 9 reads 8.
    EXPECT_EQ(component().readInt(c.prop), c.readBack) << c.what;
    expect_raw_input(requested);
    expect_raw_input(scanner().settings());
}

// gtest names may hold only letters, digits and underscores. At index 11, "14400->9600" becomes
// "11_144009600", and the index keeps the names apart.
std::string case_name(const ::testing::TestParamInfo<SettingCase>& info) {
    std::string name;
    for (const char* c = info.param.what; *c != 0; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) name.push_back(*c);
    }
    return std::to_string(info.index) + "_" + name;
}

INSTANTIATE_TEST_SUITE_P(Device, LineSettingsTest, ::testing::ValuesIn(kSettings), case_name);

TEST_F(ScannerTest, SettingsChangedWhileOpenWaitForTheNextOpen) {
    attach(PtyScanner::Mode::kCanonical);
    ASSERT_TRUE(component().call(u"Claim"));
    ASSERT_TRUE(component().setInt(u"Speed", 2400));
    // The speed from the first claim, 9600 here, stays on the line. The 2400 only reaches it when
    // Close is followed by a new Claim.
    EXPECT_TRUE(speed_is(scanner().settings(), B9600));
    ASSERT_TRUE(component().call(u"Close"));
    ASSERT_TRUE(component().call(u"Claim"));
    EXPECT_TRUE(speed_is(scanner().settings(), B2400));
}

}  // namespace
}  // namespace velmor_test
