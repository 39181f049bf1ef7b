// Bytes that waited on the line before a claim belong to no code of the claimant: they are
// dropped when it claims, so its first code is the first one sent after the claim. The Claimed
// probe takes nothing off the line.

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>

#include "scanner_fixture.h"

namespace velmor_test {
namespace {

class PendingInputTest : public ScannerTest {
protected:
    // `pending` bytes wait on the line (raw mode, so the queue counts each one); the
    // component claims it and the scanner sends "NEXT": that is the first code.
    void expectFirstCodeIsTheNextScan(int pending) {
        ASSERT_TRUE(scanner().waitUntilPending(pending, kDeadline))
            << "waited for " << pending << " bytes to wait on the line";
        ASSERT_TRUE(component().call(u"Claim"));
        scanner().send("NEXT\r");
        ASSERT_TRUE(m_host.waitForEvents(1, kDeadline)) << "waited for the first code";
        EXPECT_EQ(codes().front(), u"NEXT");
    }
};

TEST_F(PendingInputTest, TheRestOfACodeSentAfterTheLastClaimantClosedIsDropped) {
    attach(PtyScanner::Mode::kRaw);
    {
        FakeHost firstHost;
        Component first(m_library, firstHost, m_memory);
        ASSERT_TRUE(first.setText(u"Port", scanner().path16()));
        ASSERT_TRUE(first.call(u"Claim"));
        // One write reaches the line at once: when "FIRST" has arrived, "CODE-" has reached
        // the line too, and once the line is empty the first claimant has read it.
        scanner().send("FIRST\rCODE-");
        ASSERT_TRUE(firstHost.waitForEvents(1, kDeadline)) << "waited for the first code";
        ASSERT_TRUE(scanner().waitUntilTaken(kDeadline)) << "waited for the first claimant's read";
        ASSERT_TRUE(first.call(u"Close"));
    }
    scanner().send("12345\r");
    expectFirstCodeIsTheNextScan(6);
}

TEST_F(PendingInputTest, APartOfAScanWaitingOnAnUnclaimedLineIsDropped) {
    attach(PtyScanner::Mode::kRaw);
    scanner().send("part");
    expectFirstCodeIsTheNextScan(4);
}

struct WaitingCase {
    const char* name;
    std::string waiting;  // on the line before the claim
    int stopChar = 0;
};

void PrintTo(const WaitingCase& c, std::ostream* out) { *out << c.name; }

const WaitingCase kWaiting[] = {
    {"HeadOfACode", "4006381"},
    {"CodeWithoutItsTerminator", "4006381333931"},
    {"WholeCode", "WHOLE\r"},
    {"CodeAndTheHeadOfTheNext", "OLD\rHALF"},
    {"StopCharacterAfterATerminator", "OLD\r#", '#'},
};

class WaitingInputTest : public PendingInputTest,
                         public ::testing::WithParamInterface<std::tuple<WaitingCase, bool>> {};

// Whatever waited, the first code is the first scan sent once Claim has returned; a Claimed
// read before the claim leaves every waiting byte where it was.
TEST_P(WaitingInputTest, TheFirstCodeIsTheFirstScanAfterTheClaim) {
    const WaitingCase& c = std::get<0>(GetParam());
    const int count = static_cast<int>(c.waiting.size());
    attach(PtyScanner::Mode::kRaw);
    ASSERT_TRUE(component().setInt(u"StopChar", c.stopChar));
    scanner().send(c.waiting);
    if (std::get<1>(GetParam())) {
        ASSERT_TRUE(scanner().waitUntilPending(count, kDeadline)) << "the bytes never waited";
        EXPECT_FALSE(component().readBool(u"Claimed"));
        EXPECT_TRUE(scanner().waitUntilPending(count, kDeadline)) << "the probe took bytes";
    }
    expectFirstCodeIsTheNextScan(count);
}

INSTANTIATE_TEST_SUITE_P(
    Claim, WaitingInputTest, ::testing::Combine(::testing::ValuesIn(kWaiting), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<WaitingCase, bool>>& p) {
        return std::string(std::get<0>(p.param).name) + (std::get<1>(p.param) ? "AfterAProbe" : "");
    });

}  // namespace
}  // namespace velmor_test
