// A claimed line is held alone: a second claimant, in this process or another, reads Claimed
// true, fails to claim it and changes nothing on it, and the first gets every code. A line
// that another program holds in exclusive mode is taken too, and keeps that mode.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "forked_child.h"
#include "scanner_fixture.h"

namespace velmor_test {
namespace {

constexpr int kCodeCount = 2000;
constexpr std::chrono::milliseconds kChildDeadline{10000};
constexpr std::chrono::milliseconds kStreamDeadline{20000};

std::string code_text(int i) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", i);
    return text;
}

class ExclusiveClaimTest : public ScannerTest {
protected:
    // Every code reaches the first claimant, in order.
    void expectEveryCodeReachesTheFirst() {
        std::string stream;
        std::vector<std::u16string> expected;
        for (int i = 0; i < kCodeCount; ++i) {
            stream += code_text(i) + "\r";
            const std::string text = code_text(i);
            expected.emplace_back(text.begin(), text.end());
        }
        ASSERT_TRUE(scanner().sendBefore(stream, std::chrono::steady_clock::now() + kStreamDeadline))
            << "nobody took the codes";
        ASSERT_TRUE(m_host.waitForEvents(kCodeCount, kStreamDeadline))
            << "waited for " << kCodeCount << " codes, got " << m_host.events().size();
        EXPECT_EQ(codes(), expected);
    }
};

TEST_F(ExclusiveClaimTest, ASecondComponentInTheProcessCannotTakeTheLine) {
    attach(PtyScanner::Mode::kRaw);
    ASSERT_TRUE(component().call(u"Claim"));
    expectExclusive(true, "the claimed line is closed to other programs");
    const termios claimed = scanner().settings();

    FakeHost otherHost;
    Component other(m_library, otherHost, m_memory);
    ASSERT_TRUE(other.setText(u"Port", scanner().path16()));
    ASSERT_TRUE(other.setInt(u"Speed", 2400));
    EXPECT_EQ(claim_outcome(other), kRefused);
    EXPECT_TRUE(same_settings(scanner().settings(), claimed)) << "the second claimant changed it";

    expectEveryCodeReachesTheFirst();
    EXPECT_TRUE(otherHost.events().empty());

    ASSERT_TRUE(component().call(u"Close"));
    expectExclusive(false, "the released line is open to other programs");
    EXPECT_TRUE(other.call(u"Claim")) << "a released line is free for the next claimant";
}

TEST_F(ExclusiveClaimTest, AnotherProcessCannotTakeTheLine) {
    attach(PtyScanner::Mode::kRaw);
    // Forked before any reader thread runs; the copy claims only when told to.
    ForkedChild otherProcess([this](ForkedChild::Channel& channel) {
        std::string line;
        if (!channel.hear(&line)) return 1;
        FakeHost host;
        FakeMemoryManager memory;
        Component other(m_library, host, memory);
        other.setText(u"Port", scanner().path16());
        other.setInt(u"Speed", 2400);
        channel.say(claim_outcome(other));
        if (!channel.hear(&line)) return 1;
        channel.say("codes " + std::to_string(host.events().size()));
        return 0;
    });
    ASSERT_TRUE(otherProcess.started());
    ASSERT_TRUE(component().call(u"Claim"));
    const termios claimed = scanner().settings();

    otherProcess.tell("claim");
    std::string said;
    ASSERT_TRUE(otherProcess.heard(&said, kChildDeadline)) << "waited for the other's claim";
    EXPECT_EQ(said, kRefused);
    EXPECT_TRUE(same_settings(scanner().settings(), claimed)) << "the other process changed it";

    expectEveryCodeReachesTheFirst();
    otherProcess.tell("count");
    ASSERT_TRUE(otherProcess.heard(&said, kChildDeadline)) << "waited for the other's count";
    EXPECT_EQ(said, "codes 0");
    EXPECT_EQ(otherProcess.finish(kChildDeadline), "exit 0");
}

// As a terminal program holds a line, without a lock. Root's open passes exclusive mode, so
// run as root this shows whether the add-in reads the mode rather than relying on the open.
TEST_F(ExclusiveClaimTest, ALineFoundInExclusiveModeIsTakenAndKeepsIt) {
    attach(PtyScanner::Mode::kRaw);
    if (!scanner().exclusive()) {
        GTEST_SKIP() << "the line's exclusive mode cannot be read on the system running the test";
    }
    const int holder = ::open(scanner().path().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    const termios found = scanner().settings();

    EXPECT_EQ(claim_outcome(component()), kRefused);
    expectExclusive(true, "the other program's exclusive mode is left as it was");
    EXPECT_TRUE(same_settings(scanner().settings(), found)) << "the taken line was changed";
    ::close(holder);
}

}  // namespace
}  // namespace velmor_test
