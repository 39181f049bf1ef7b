#include "controlling_terminal_linux.h"

#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

// The C library's clone under its own name: the thread sanitizer's clone takes every clone for
// a fork, and what it resets for a forked child would be reset in this process, whose memory
// the child shares.
extern "C" int __clone(int (*fn)(void*), void* stack, int flags, void* arg, ...);

namespace {

// The child makes a few system calls and nothing else.
constexpr std::size_t kChildStackSize = 16 * 1024;

enum Answer : int { eNotAnswered, eFree, eHeld, eFailed };

// What the child reads and writes, all in the caller's memory. The system call entry and the
// caller's errno are found before the child runs: the child resolves no symbol (a lazy binding
// takes the loader's lock) and reaches errno through no call.
struct TerminalCheck {
    long (*call)(long, ...);
    int* error;
    int fd;
    int answer;
};

// Runs in the child, on its own stack, in memory it shares with the caller's process, where
// other threads may hold any lock: only system calls, no heap, no lock, no sanitizer's
// bookkeeping. Every signal is blocked in it, so the hang-up that giving the line back sends
// to its group, or any other signal, is never delivered there.
__attribute__((no_sanitize("address", "thread", "undefined"))) int take_and_give_back(void* arg) {
    TerminalCheck* check = static_cast<TerminalCheck*>(arg);
    if (check->call(SYS_setsid) < 0) {
        check->answer = eFailed;
        return 0;
    }
    // 0: never steal it from a session that holds it, whatever the child may do.
    if (check->call(SYS_ioctl, check->fd, TIOCSCTTY, 0) != 0) {
        check->answer = *check->error == EPERM ? eHeld : eFailed;
        return 0;
    }
    check->answer = check->call(SYS_ioctl, check->fd, TIOCNOTTY, 0) == 0 ? eFree : eFailed;
    return 0;
}

void reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, __WALL) < 0 && errno == EINTR) {
    }
}

}  // namespace

TerminalHolder controlling_terminal_holder(int fd) {
    TerminalCheck check{&::syscall, &errno, fd, eNotAnswered};
    alignas(16) char stack[kChildStackSize];
    sigset_t all;
    sigset_t saved;
    ::sigfillset(&all);
    if (::pthread_sigmask(SIG_SETMASK, &all, &saved) != 0) return TerminalHolder::eUnknown;
    const int savedError = errno;
    // The caller's thread waits until the child has ended; the child's end signals nobody, so
    // a host's own reaping of children neither sees nor takes it.
    const pid_t child = __clone(&take_and_give_back, stack + sizeof stack,
                                CLONE_VM | CLONE_VFORK | CLONE_FILES, &check);
    if (child > 0) reap(child);
    errno = savedError;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    switch (check.answer) {
        case eFree: return TerminalHolder::eNobody;
        case eHeld: return TerminalHolder::eSession;
        default: return TerminalHolder::eUnknown;
    }
}
