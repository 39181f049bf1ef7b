// A claimed line that goes away (a scanner unplugged, the program on a pseudo-terminal's other
// side ended) is reported once per claim, from the reader's thread; the reader keeps trying
// the line in silence until Close, and a new claim works as ever.

#include <gtest/gtest.h>

#include <thread>

#include "failed_reads.h"
#include "scanner_fixture.h"

namespace velmor_test {
namespace {

// Tries of the gone line after its report, each a pass that could have reported again.
constexpr int kRetriesWatched = 3;

class LineLostTest : public ScannerTest {
protected:
    // The line at Port goes away: one report comes, and none more while the reader tries the
    // line again and again.
    void expectOneReportWhenUnplugged(size_t reportsBefore) {
        FailedReads failedReads(scanner().path());
        scanner().unplug();
        ASSERT_TRUE(m_host.waitForErrors(reportsBefore + 1, kDeadline))
            << "waited for the report of the line gone";
        const int triedBefore = failedReads.count();
        ASSERT_TRUE(failedReads.waitFor(triedBefore + kRetriesWatched, kDeadline))
            << "waited for the reader to try the gone line again";
        const std::vector<RecordedError> errors = m_host.errors();
        ASSERT_EQ(errors.size(), reportsBefore + 1) << "reported more than once";
        const RecordedError& report = errors.back();
        EXPECT_EQ(report.description, u"Port " + scanner().path16() + u" went away");
        EXPECT_EQ(report.wcode, 1001);
        EXPECT_EQ(report.scode, 0);
        EXPECT_EQ(report.source, u"Scandor");
        EXPECT_NE(report.thread, std::this_thread::get_id()) << "not from the reader's thread";
    }
};

TEST_F(LineLostTest, ALineThatGoesAwayIsReportedOncePerClaim) {
    attach(PtyScanner::Mode::kRaw);
    ASSERT_TRUE(component().call(u"Claim"));
    expectOneReportWhenUnplugged(0);
    EXPECT_TRUE(component().readBool(u"Claimed")) << "the claim holds until Close";
    ASSERT_TRUE(component().call(u"Close"));
    EXPECT_EQ(m_host.errors().size(), 1u) << "Close reported";

    // A new line and a new claim: codes come again, and its loss is reported again.
    attach(PtyScanner::Mode::kRaw);
    ASSERT_TRUE(component().call(u"Claim"));
    scanner().send("AGAIN\r");
    expectCodes({u"AGAIN"});
    expectOneReportWhenUnplugged(1);
    ASSERT_TRUE(component().call(u"Close"));
}

}  // namespace
}  // namespace velmor_test
