// A terminal that is some process's controlling terminal is a person's, not a scanner's: Claim
// and the Claimed probe refuse it alike, before anything on it changes, and a caller in a
// background process group is never stopped for touching it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "forked_child.h"
#include "scanner_fixture.h"

namespace velmor_test {
namespace {

constexpr std::chrono::milliseconds kChildDeadline{10000};

// The calling process leads a new session whose controlling terminal is the line at `path`;
// when it cannot, it tells the test so.
bool lead_session_on(const std::string& path, ForkedChild::Channel& channel) {
    if (::setsid() >= 0) {
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0 && ::ioctl(fd, TIOCSCTTY, 0) == 0) return true;
    }
    channel.say("could not take the terminal");
    return false;
}

std::u16string to_u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST_F(ScannerTest, AnotherSessionsTerminalIsRefusedUntilNobodyHoldsIt) {
    attach(PtyScanner::Mode::kKernelDefaults);
    const termios found = scanner().settings();
    ForkedChild holder([this](ForkedChild::Channel& channel) {
        if (!lead_session_on(scanner().path(), channel)) return 1;
        channel.say("holding");
        std::string line;
        channel.hear(&line);  // holds it until the test is done
        return 0;
    });
    ASSERT_TRUE(holder.started());
    std::string said;
    ASSERT_TRUE(holder.heard(&said, kChildDeadline)) << "waited for the child to take the line";
    ASSERT_EQ(said, "holding");

    EXPECT_EQ(claim_outcome(component()), kRefused);
    EXPECT_EQ(scanner().openersInProcess(), 0);
    EXPECT_TRUE(same_settings(scanner().settings(), found)) << "the refused line was changed";
    expectExclusive(false, "the refused line is left open to other programs");

    EXPECT_EQ(holder.finish(kChildDeadline), "exit 0");
    EXPECT_EQ(claim_outcome(component()), "Claimed false, Claim true")
        << "a line that nobody holds as a terminal any more";
}

// The caller's own terminal, by its name and as "/dev/tty", from a background process group
// of its session: tcsetattr there would stop the whole process.
TEST_F(ScannerTest, OwnTerminalIsRefusedWithoutStoppingABackgroundCaller) {
    attach(PtyScanner::Mode::kKernelDefaults);
    const termios found = scanner().settings();
    ForkedChild session([this](ForkedChild::Channel& channel) {
        if (!lead_session_on(scanner().path(), channel)) return 1;
        const pid_t caller = ::fork();
        if (caller == 0) {
            ::setpgid(0, 0);  // its own group, not the terminal's foreground one
            ::signal(SIGTTOU, SIG_DFL);
            sigset_t ttou;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            ::sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
            for (const std::string& port : {std::string("/dev/tty"), scanner().path()}) {
                FakeHost host;
                FakeMemoryManager memory;
                Component component(m_library, host, memory);
                component.setText(u"Port", to_u16(port));
                channel.say(port + ": " + claim_outcome(component));
            }
            ::_exit(0);
        }
        int status = 0;
        while (::waitpid(caller, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        if (WIFSTOPPED(status)) {
            channel.say("stopped by signal " + std::to_string(WSTOPSIG(status)));
            ::kill(caller, SIGKILL);
            ::waitpid(caller, &status, 0);
            return 1;
        }
        channel.say("ended");
        return 0;
    });
    ASSERT_TRUE(session.started());
    for (const std::string& expected :
         {"/dev/tty: " + std::string(kRefused), scanner().path() + ": " + kRefused,
          std::string("ended")}) {
        std::string said;
        ASSERT_TRUE(session.heard(&said, kChildDeadline)) << "waited for \"" << expected << "\"";
        EXPECT_EQ(said, expected);
    }
    EXPECT_EQ(session.finish(kChildDeadline), "exit 0");
    EXPECT_TRUE(same_settings(scanner().settings(), found)) << "the refused line was changed";
}

TEST_F(ScannerTest, TheTestsOwnTerminalIsRefused) {
    const int tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (tty < 0) GTEST_SKIP() << "this test process has no controlling terminal";
    termios found{};
    ASSERT_EQ(tcgetattr(tty, &found), 0);
    ASSERT_TRUE(component().setText(u"Port", u"/dev/tty"));
    EXPECT_EQ(claim_outcome(component()), kRefused);
    termios after{};
    ASSERT_EQ(tcgetattr(tty, &after), 0);
    EXPECT_TRUE(same_settings(after, found)) << "the terminal was changed";
    ::close(tty);
}

}  // namespace
}  // namespace velmor_test
