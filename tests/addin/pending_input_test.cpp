// Bytes that waited on the line before a claim belong to no code of the claimant: they are
// dropped when it claims, so its first code is the first one sent after the claim.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velmor_test
