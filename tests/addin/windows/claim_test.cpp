// Claims of the Windows port reader under Wine, through the add-in's exports: a refused claim
// says why through the host's error report, and the first code after a claim is one the
// scanner sent after it, whatever waited on the line (pty_relay.cpp maps the ports).

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "scanner_line_fixture.h"

namespace velmor_test {
namespace {

constexpr std::chrono::milliseconds kDeadline{5000};

class WineClaimTest : public ScannerLineFixture {
protected:
    void SetUp() override {
        ScannerLineFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string why;
        ASSERT_TRUE(m_line.waitUntilQueued(0, kDeadline, &why)) << "the line starts empty: " << why;
    }
};

struct RefusalCase {
    const char* name;
    const char16_t* port;
    const char16_t* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ClaimRefusalTest : public WineClaimTest, public ::testing::WithParamInterface<RefusalCase> {};

// The probe answers with its value alone; the claim reports once, on the calling thread. (Wine
// lets a second program open a port that one holds, so the reason for a held port, "in use or
// not permitted", cannot be reached here.)
TEST_P(ClaimRefusalTest, ARefusedClaimReportsWhyOnce) {
    const RefusalCase& c = GetParam();
    const std::u16string port = c.port;
    ASSERT_TRUE(component().setText(u"Port", port));

    EXPECT_EQ(claim_outcome(component()), kRefused);
    const std::vector<RecordedError> errors = m_host.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].wcode, 1001);
    EXPECT_EQ(errors[0].source, u"Scandor");
    EXPECT_EQ(errors[0].description, u"Port " + port + u" cannot be claimed: " + c.reason);
    EXPECT_EQ(errors[0].scode, 0);
    EXPECT_EQ(errors[0].thread, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(
    Wine, ClaimRefusalTest,
    ::testing::Values(
        RefusalCase{"NameRefused", u"LPT1", u"the name is refused: not COMn or \\\\.\\NAME"},
        RefusalCase{"NoSuchComPort", u"COM219", u"no such device"},
        RefusalCase{"NoSuchDevice", u"\\\\.\\VelmorNoSuchPort", u"no such device"},
        RefusalCase{"NotACommunicationsDevice", u"\\\\.\\NUL", u"not a serial line"}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
        return std::string(param.param.name);
    });

TEST_F(WineClaimTest, ProbesAndAClaimThatHoldsReportNothing) {
    EXPECT_EQ(claim_outcome(component()), "Claimed false, Claim true");
    EXPECT_TRUE(component().readBool(u"Claimed"));
    EXPECT_TRUE(m_host.errors().empty());
}

struct WaitingCase {
    const char* name;
    const char* waiting;  // on the line before the claim
    int stopChar;
};

void PrintTo(const WaitingCase& c, std::ostream* out) { *out << c.name; }

class WaitingInputTest
    : public WineClaimTest,
      public ::testing::WithParamInterface<std::tuple<WaitingCase, bool>> {};

// Whatever waited, and whether or not Claimed was read first, the first code is the first
// one the scanner sends after Claim returns.
TEST_P(WaitingInputTest, TheFirstCodeIsTheFirstSentAfterTheClaim) {
    const WaitingCase& c = std::get<0>(GetParam());
    const bool probeFirst = std::get<1>(GetParam());
    const std::string waiting = c.waiting;
    ASSERT_TRUE(component().setInt(u"StopChar", c.stopChar));
    ASSERT_TRUE(m_line.send(waiting));
    std::string why;
    ASSERT_TRUE(m_line.waitUntilQueued(static_cast<int>(waiting.size()), kDeadline, &why)) << why;
    if (probeFirst) {
        EXPECT_FALSE(component().readBool(u"Claimed"));
        ASSERT_TRUE(m_line.waitUntilQueued(static_cast<int>(waiting.size()), kDeadline, &why))
            << "the probe took nothing off the line: " << why;
    }

    ASSERT_TRUE(component().call(u"Claim"));
    ASSERT_TRUE(m_line.send("NEXT\rSECOND\r"));
    ASSERT_TRUE(m_host.waitForEvents(2, kDeadline)) << "waited for two codes";
    EXPECT_EQ(codes(), (std::vector<std::u16string>{u"NEXT", u"SECOND"}));
    EXPECT_TRUE(m_host.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Wine, WaitingInputTest,
    ::testing::Combine(
        ::testing::Values(WaitingCase{"HeadOfACode", "4006381", 0},
                          WaitingCase{"CodeWithoutItsTerminator", "4006381333931", 0},
                          WaitingCase{"WholeCode", "WHOLE\r", 0},
                          WaitingCase{"CodeThenHalfACode", "OLD\rHALF", 0},
                          WaitingCase{"StopCharacterAfterATerminator", "CODE\r\x1E", 0x1E}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<WaitingCase, bool>>& param) {
        return std::string(std::get<0>(param.param).name) +
               (std::get<1>(param.param) ? "AfterAProbe" : "");
    });

}  // namespace
}  // namespace velmor_test
