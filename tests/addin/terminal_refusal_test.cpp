// A terminal that is some session's controlling terminal is a person's, not a scanner's: Claim
// and the Claimed probe refuse it alike, before anything on it changes, and a caller in a
// background process group is never stopped for touching it. A session the caller cannot see
// (outside its PID namespace, hidden by /proc's hidepid) holds its terminal all the same; where
// the check cannot be made, a terminal is taken for a person's.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "claim_report.h"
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

// Another process leads a session whose controlling terminal is the line at `path`, until
// the test is done with it.
class SessionHolder {
public:
    explicit SessionHolder(const std::string& path)
        : m_child([path](ForkedChild::Channel& channel) {
              if (!lead_session_on(path, channel)) return 1;
              channel.say("holding");
              std::string line;
              channel.hear(&line);  // holds it until the test is done
              return 0;
          }) {}

    // Whether the child has taken the line, said within the deadline.
    ::testing::AssertionResult holding() {
        std::string said;
        if (!m_child.started()) return ::testing::AssertionFailure() << "no child";
        if (!m_child.heard(&said, kChildDeadline)) {
            return ::testing::AssertionFailure() << "waited for the child to take the line";
        }
        if (said != "holding") return ::testing::AssertionFailure() << "the child said " << said;
        return ::testing::AssertionSuccess();
    }
    std::string finish() { return m_child.finish(kChildDeadline); }

private:
    ForkedChild m_child;
};

TEST_F(ScannerTest, AnotherSessionsTerminalIsRefusedUntilNobodyHoldsIt) {
    attach(PtyScanner::Mode::kKernelDefaults);
    const termios found = scanner().settings();
    SessionHolder holder(scanner().path());
    ASSERT_TRUE(holder.holding());

    EXPECT_EQ(claim_outcome(component()), kRefused);
    EXPECT_EQ(scanner().openersInProcess(), 0);
    EXPECT_TRUE(same_settings(scanner().settings(), found)) << "the refused line was changed";
    expectExclusive(false, "the refused line is left open to other programs");

    EXPECT_EQ(holder.finish(), "exit 0");
    EXPECT_EQ(claim_outcome(component()), "Claimed false, Claim true")
        << "a line that nobody holds as a terminal any more";
}

// Descriptors below a lowered limit, all taken: /dev/null opened until the limit is met.
std::vector<int> take_every_descriptor() {
    std::vector<int> taken;
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return taken;
        taken.push_back(fd);
    }
}

void give_back(std::vector<int>* taken, size_t count) {
    for (size_t i = 0; i < count && !taken->empty(); ++i) {
        ::close(taken->back());
        taken->pop_back();
    }
}

constexpr rlim_t kLoweredDescriptorLimit = 64;
// Free descriptors left for the add-in: from none, which opens nothing, through each step of
// the walk to the line and its reading of /proc/self, to enough for the whole claim.
constexpr size_t kFreeDescriptors[] = {0, 1, 2, 3, 4, 5};

// Where a step of the claim runs out of descriptors, the line is never taken for nobody's and
// nothing on it changes: another session's terminal is refused however many are left; a line
// nobody holds is claimed once there are enough.
TEST_F(ScannerTest, ATerminalIsRefusedWhereDescriptorsRunShort) {
    attach(PtyScanner::Mode::kKernelDefaults);
    PtyScanner& held = scanner();
    const termios found = held.settings();
    PtyScanner nobodys(PtyScanner::Mode::kKernelDefaults);
    SessionHolder holder(held.path());
    ASSERT_TRUE(holder.holding());

    Component& claimant = component();
    ForkedChild limited([&](ForkedChild::Channel& channel) {
        const auto report = [&](const std::string& label, PtyScanner& line) {
            const termios before = line.settings();
            std::string outcome = claim_outcome(claimant);
            if (!same_settings(line.settings(), before)) outcome += ", line changed";
            claimant.call(u"Close");
            channel.say(label + ": " + outcome);
        };
        // First with descriptors to spare: the sanitizers' check of a virtual call takes a
        // descriptor the first time it meets a type, and the rows below leave none.
        report("spare", held);
        rlimit saved{};
        if (::getrlimit(RLIMIT_NOFILE, &saved) != 0) return 1;
        rlimit lowered = saved;
        lowered.rlim_cur = std::min(saved.rlim_cur, kLoweredDescriptorLimit);
        if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return 1;
        std::vector<int> taken = take_every_descriptor();
        if (errno != EMFILE || taken.size() < 3) channel.say("could not fill the table");
        for (const size_t free : kFreeDescriptors) {
            give_back(&taken, free);
            report(std::to_string(free) + " free", held);
            const std::vector<int> more = take_every_descriptor();
            taken.insert(taken.end(), more.begin(), more.end());
        }
        give_back(&taken, taken.size());
        claimant.setText(u"Port", nobodys.path16());
        report("nobody's", nobodys);
        return ::setrlimit(RLIMIT_NOFILE, &saved) == 0 ? 0 : 1;
    });
    ASSERT_TRUE(limited.started());
    std::vector<std::string> expected = {std::string("spare: ") + kRefused};
    for (const size_t free : kFreeDescriptors) {
        expected.push_back(std::to_string(free) + " free: " + kRefused);
    }
    expected.push_back("nobody's: Claimed false, Claim true, line changed");  // made raw
    for (const std::string& line : expected) {
        std::string said;
        ASSERT_TRUE(limited.heard(&said, kChildDeadline)) << "waited for \"" << line << "\"";
        EXPECT_EQ(said, line);
    }
    EXPECT_EQ(limited.finish(kChildDeadline), "exit 0");
    EXPECT_EQ(holder.finish(), "exit 0");
    EXPECT_TRUE(same_settings(held.settings(), found)) << "the refused line was changed";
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

constexpr const char* kHeldBySession = "refused: a terminal that a session holds";
constexpr const char* kClaimedWithCode = "claimed, a code came";
// An ordinary user's number, for the cases that are not root's.
constexpr uid_t kOrdinaryUid = 65534;

// How a claim of `line` by `claimant` came out: why it was refused, or that it held and
// whether a code sent then came. The claim is closed again.
std::string claim_and_read(Component& claimant, FakeHost& host, PtyScanner& line) {
    claimant.setText(u"Port", line.path16());
    const size_t codesBefore = host.events().size();
    const std::string outcome = claim_outcome(claimant);
    std::string said;
    if (outcome == kRefused) {
        said = "refused: " + last_refusal(host);
    } else if (outcome == "Claimed false, Claim true") {
        line.send("OK\n");
        said = host.waitForEvents(codesBefore + 1, kDeadline) ? kClaimedWithCode
                                                              : "claimed, no code";
    } else {
        said = outcome + ": " + last_refusal(host);
    }
    claimant.call(u"Close");
    return said;
}

size_t visible_processes() {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    size_t count = 0;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9') ++count;
    }
    ::closedir(proc);
    return count;
}

// The calling child becomes an ordinary user for good; false when it cannot.
bool become_ordinary_user() {
    return ::setgroups(0, nullptr) == 0 &&
           ::setresgid(kOrdinaryUid, kOrdinaryUid, kOrdinaryUid) == 0 &&
           ::setresuid(kOrdinaryUid, kOrdinaryUid, kOrdinaryUid) == 0;
}

std::string why_not(const char* what) { return std::string("skip: ") + what + ": " + std::strerror(errno); }

// The lines a child says, each within the deadline; a first line "skip: ..." skips the test.
void expect_said(ForkedChild& child, const std::vector<std::string>& expected) {
    ASSERT_TRUE(child.started());
    for (const std::string& line : expected) {
        std::string said;
        ASSERT_TRUE(child.heard(&said, kChildDeadline)) << "waited for \"" << line << "\"";
        if (said.rfind("skip: ", 0) == 0) GTEST_SKIP() << said;
        EXPECT_EQ(said, line);
    }
    EXPECT_EQ(child.finish(kChildDeadline), "exit 0");
}

// A caller in a PID namespace of its own, with a /proc that shows its processes alone (a
// sandboxed browser that still shows the machine's /dev), as root: the terminal of a session
// outside is refused, a line nobody holds is claimed and delivers.
TEST_F(ScannerTest, ATerminalHeldOutsideTheCallersPidNamespaceIsRefused) {
    attach(PtyScanner::Mode::kKernelDefaults);
    PtyScanner nobodys(PtyScanner::Mode::kKernelDefaults);
    SessionHolder holder(scanner().path());
    ASSERT_TRUE(holder.holding());
    Component& claimant = component();
    ForkedChild child([&](ForkedChild::Channel& channel) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            channel.say(why_not("no PID and mount namespace of its own"));
            return 0;
        }
        const pid_t first = ::fork();  // the namespace's first process
        if (first == 0) {
            if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                channel.say(why_not("no /proc of its own"));
                ::_exit(0);
            }
            channel.say("sees " + std::to_string(visible_processes()) + " process");
            channel.say("held: " + claim_and_read(claimant, m_host, scanner()));
            channel.say("nobody's: " + claim_and_read(claimant, m_host, nobodys));
            ::_exit(0);
        }
        if (first < 0) {
            channel.say(why_not("no process in the namespace"));
            return 0;
        }
        int status = 0;
        while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    });
    expect_said(child, {"sees 1 process", std::string("held: ") + kHeldBySession,
                        std::string("nobody's: ") + kClaimedWithCode});
    EXPECT_EQ(holder.finish(), "exit 0");
}

// An ordinary user's add-in where /proc hides other users' processes (hidepid=2): the user's
// own terminal, held only by a root session (as after "exec sudo -i" there), is refused.
TEST_F(ScannerTest, AUsersTerminalHeldOnlyByAHiddenRootSessionIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as root and as another user";
    attach(PtyScanner::Mode::kKernelDefaults);
    ASSERT_EQ(::chown(scanner().path().c_str(), kOrdinaryUid, static_cast<gid_t>(-1)), 0);
    SessionHolder holder(scanner().path());
    ASSERT_TRUE(holder.holding());
    Component& claimant = component();
    ForkedChild child([&](ForkedChild::Channel& channel) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=2") != 0) {
            channel.say(why_not("no /proc with hidepid of its own"));
            return 0;
        }
        if (!become_ordinary_user()) {
            channel.say(why_not("could not become an ordinary user"));
            return 0;
        }
        channel.say(::access("/proc/1", F_OK) != 0 ? "root's processes hidden" : "root's seen");
        channel.say("held: " + claim_and_read(claimant, m_host, scanner()));
        return 0;
    });
    expect_said(child, {"root's processes hidden", std::string("held: ") + kHeldBySession});
    EXPECT_EQ(holder.finish(), "exit 0");
}

// The check needs a short-lived process: where none can be started (an ordinary user at the
// limit of processes), even a line nobody holds is refused, and claimed once one can.
TEST_F(ScannerTest, ALineIsRefusedWhereTheCheckCannotBeMade) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    attach(PtyScanner::Mode::kKernelDefaults);
    ASSERT_EQ(::chown(scanner().path().c_str(), kOrdinaryUid, static_cast<gid_t>(-1)), 0);
    Component& claimant = component();
    ForkedChild child([&](ForkedChild::Channel& channel) {
        if (!become_ordinary_user()) {
            channel.say(why_not("could not become an ordinary user"));
            return 0;
        }
        rlimit saved{};
        if (::getrlimit(RLIMIT_NPROC, &saved) != 0) return 1;
        const rlimit none{0, saved.rlim_max};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) return 1;
        channel.say("no process: " + claim_and_read(claimant, m_host, scanner()));
        if (::setrlimit(RLIMIT_NPROC, &saved) != 0) return 1;
        channel.say("processes again: " + claim_and_read(claimant, m_host, scanner()));
        return 0;
    });
    expect_said(child, {"no process: refused: the check of the line could not finish",
                        std::string("processes again: ") + kClaimedWithCode});
}

}  // namespace
}  // namespace velmor_test
