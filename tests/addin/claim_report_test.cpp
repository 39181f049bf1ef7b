// A claim that fails says why: one error report on the calling thread, naming the port and
// the reason, as the last thing the claim does. A probe, a claim that holds and Close report
// nothing.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "scanner_fixture.h"

namespace velmor_test {
namespace {

constexpr unsigned short kReportCode = 1001;
const std::u16string kReportSource = u"Scandor";

std::u16string to_u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string refusal_text(const std::u16string& port, const std::u16string& reason) {
    return u"Port " + port + u" cannot be claimed: " + reason;
}

class ClaimReportTest : public ScannerTest {
public:
    // What a row keeps alive while the claim is refused: the line, and its other claimant.
    std::unique_ptr<PtyScanner> m_line;
    FakeHost m_otherHost;
    std::unique_ptr<Component> m_otherClaimant;
    int m_exclusiveHolder = -1;  // the other program's descriptor

    // A line that another object of this add-in holds.
    std::string heldByAnotherObject() {
        m_line = std::make_unique<PtyScanner>(PtyScanner::Mode::kRaw);
        m_otherClaimant = std::make_unique<Component>(m_library, m_otherHost, m_memory);
        EXPECT_TRUE(m_otherClaimant->setText(u"Port", m_line->path16()));
        EXPECT_TRUE(m_otherClaimant->call(u"Claim"));
        return m_line->path();
    }

    // A line that another program keeps in the terminal's exclusive mode; empty where the
    // system cannot say whether a line is in that mode.
    std::string exclusiveToAnotherProgram() {
        m_line = std::make_unique<PtyScanner>(PtyScanner::Mode::kRaw);
        if (!m_line->exclusive()) return "";
        m_exclusiveHolder = ::open(m_line->path().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        EXPECT_EQ(::ioctl(m_exclusiveHolder, TIOCEXCL), 0);
        return m_line->path();
    }

    ~ClaimReportTest() override {
        if (m_exclusiveHolder >= 0) ::close(m_exclusiveHolder);
    }

protected:

    // The one report, as the claim made on this thread should have made it.
    void expectOneRefusal(const std::u16string& description) {
        const std::vector<RecordedError> errors = m_host.errors();
        ASSERT_EQ(errors.size(), 1u) << "one report for one refused claim";
        EXPECT_EQ(errors[0].wcode, kReportCode);
        EXPECT_EQ(errors[0].scode, 0);
        EXPECT_EQ(errors[0].source, kReportSource);
        EXPECT_EQ(errors[0].description, description);
        EXPECT_EQ(errors[0].thread, std::this_thread::get_id()) << "not on the calling thread";
    }
};

struct RefusalCase {
    const char* name;
    std::function<std::string(ClaimReportTest&)> port;  // empty: the row cannot be made here
    const char16_t* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

const char16_t kNotASerialLine[] = u"not a serial line";
const char16_t kHeld[] = u"held by another program or another object";

const RefusalCase kRefusals[] = {
    {"DeviceThatIsNoTerminal", [](ClaimReportTest&) { return "/dev/null"; }, kNotASerialLine},
    {"PseudoTerminalMaster", [](ClaimReportTest&) { return "/dev/ptmx"; }, kNotASerialLine},
    {"MissingDevice", [](ClaimReportTest&) { return "/dev/no-such-scanner"; },
     u"no such device"},
    {"PathOutsideDev", [](ClaimReportTest&) { return "/tmp/scanner"; },
     u"the name is refused: not a path under /dev/"},
    {"RelativeName", [](ClaimReportTest&) { return "ttyS0"; },
     u"the name is refused: not a path under /dev/"},
    {"LineHeldByAnotherObject", [](ClaimReportTest& t) { return t.heldByAnotherObject(); },
     kHeld},
    {"LineExclusiveToAnotherProgram",
     [](ClaimReportTest& t) { return t.exclusiveToAnotherProgram(); }, kHeld},
};

class RefusalReportTest : public ClaimReportTest,
                          public ::testing::WithParamInterface<RefusalCase> {};

// The claim, by the method or by writing true to Claimed, reports why each time; reading
// Claimed afterwards answers true and reports nothing.
TEST_P(RefusalReportTest, EachRefusedClaimReportsWhyOnTheCallingThread) {
    const std::string port = GetParam().port(*this);
    if (port.empty()) GTEST_SKIP() << "the line's exclusive mode cannot be read here";
    const std::u16string description = refusal_text(to_u16(port), GetParam().reason);
    ASSERT_TRUE(component().setText(u"Port", to_u16(port)));

    EXPECT_FALSE(component().call(u"Claim"));
    expectOneRefusal(description);

    EXPECT_TRUE(component().setBool(u"Claimed", true));
    ASSERT_EQ(m_host.errors().size(), 2u) << "writing true to Claimed claims, and says why";
    EXPECT_EQ(m_host.errors()[1].description, description);

    EXPECT_TRUE(component().readBool(u"Claimed"));
    EXPECT_EQ(m_host.errors().size(), 2u) << "reading Claimed reported";
    EXPECT_TRUE(m_otherHost.errors().empty()) << "the holder heard of the refusal";
}

INSTANTIATE_TEST_SUITE_P(Claim, RefusalReportTest, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<RefusalCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(ClaimReportTest, ProbesAClaimThatHoldsAndCloseReportNothing) {
    attach(PtyScanner::Mode::kRaw);
    EXPECT_FALSE(component().readBool(u"Claimed"));
    ASSERT_TRUE(component().call(u"Claim"));
    EXPECT_TRUE(component().readBool(u"Claimed"));
    EXPECT_TRUE(component().call(u"Claim"));
    ASSERT_TRUE(component().call(u"Close"));
    EXPECT_TRUE(component().setBool(u"Claimed", true));
    EXPECT_TRUE(component().setBool(u"Claimed", false));
    EXPECT_TRUE(m_host.errors().empty()) << m_host.errors().size() << " reports";
}

// A page's name may be as long as it likes; the report quotes its first 256 characters.
TEST_F(ClaimReportTest, TheReportQuotesALongNameCut) {
    const std::string port = "/dev/" + std::string(400, 'n');
    ASSERT_TRUE(component().setText(u"Port", to_u16(port)));
    EXPECT_FALSE(component().call(u"Claim"));
    ASSERT_EQ(m_host.errors().size(), 1u);
    const std::u16string quoted = u"Port " + to_u16(port.substr(0, 256)) + u" cannot be claimed: ";
    EXPECT_EQ(m_host.errors()[0].description.substr(0, quoted.size()), quoted);
}

// The report comes once the component is settled: a listener that claims another line from
// inside it is left holding that line, and Close gives it back.
TEST_F(ClaimReportTest, AListenerThatClaimsFromInsideTheReportKeepsItsClaim) {
    PtyScanner good(PtyScanner::Mode::kRaw);
    bool claimedInside = false;
    m_host.onError([&] {
        if (claimedInside) return;
        claimedInside = component().setText(u"Port", good.path16()) && component().call(u"Claim");
    });
    ASSERT_TRUE(component().setText(u"Port", u"/dev/null"));
    EXPECT_FALSE(component().call(u"Claim"));
    ASSERT_TRUE(claimedInside) << "the listener's claim failed";
    EXPECT_TRUE(component().readBool(u"Claimed"));
    good.send("AFTER\r");
    expectCodes({u"AFTER"});
    ASSERT_TRUE(component().call(u"Close"));
    EXPECT_EQ(good.openersInProcess(), 0) << "Close left the listener's claim open";
    EXPECT_EQ(m_host.errors().size(), 1u);
}

}  // namespace
}  // namespace velmor_test
