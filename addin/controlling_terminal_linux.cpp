#include "controlling_terminal_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// A /proc/<pid>/stat line is far shorter than this up to its tty field.
constexpr size_t kStatPrefixSize = 512;
// The field after the command's closing parenthesis that holds the terminal: state, parent,
// process group, session, terminal.
constexpr int kTtyFieldAfterCommand = 5;

// The kernel's 32-bit device encoding, as /proc shows tty_nr and TIOCGDEV answers.
unsigned int encode_device(dev_t device) {
    const unsigned int majorPart = major(device);
    const unsigned int minorPart = minor(device);
    return (minorPart & 0xffU) | (majorPart << 8) | ((minorPart & ~0xffU) << 12);
}

// The terminal's own device: "/dev/tty" and "/dev/console" stand for another terminal,
// whose number is what /proc lists.
unsigned int terminal_device(int fd) {
    unsigned int device = 0;
    if (::ioctl(fd, TIOCGDEV, &device) == 0) return device;
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? encode_device(st.st_rdev) : 0;
}

bool is_own_controlling_terminal(int fd) {
    // Answered only for the caller's controlling terminal; any other gives ENOTTY.
    pid_t session = 0;
    return ::ioctl(fd, TIOCGSID, &session) == 0;
}

// What one /proc/<pid>/stat says of a terminal.
enum class Holder { kHolds, kNot, kUnknown };

// A process that ended while the scan ran, or another user's that /proc hides from us
// (hidepid: we could not open its terminal either), holds nothing we can claim.
bool is_passed_over(int error) {
    return error == ENOENT || error == ESRCH || error == EACCES || error == EPERM;
}

// Whether the process `pid` has `device` as its controlling terminal, by the tty_nr field of
// its stat line. kUnknown when that could not be read for any other reason.
Holder process_holds(int procDesc, const char* pid, unsigned int device) {
    char path[64];
    if (std::strlen(pid) + sizeof "/stat" > sizeof path) return Holder::kUnknown;
    std::strcpy(path, pid);
    std::strcat(path, "/stat");
    const int statDesc = ::openat(procDesc, path, O_RDONLY | O_CLOEXEC);
    if (statDesc < 0) return is_passed_over(errno) ? Holder::kNot : Holder::kUnknown;
    char text[kStatPrefixSize + 1];
    const ssize_t count = ::read(statDesc, text, kStatPrefixSize);
    const int readError = errno;
    ::close(statDesc);
    if (count < 0) return is_passed_over(readError) ? Holder::kNot : Holder::kUnknown;
    text[count] = '\0';
    // The command may hold spaces and parentheses: its end is the last ')'.
    const char* field = std::strrchr(text, ')');
    for (int i = 0; field != nullptr && i < kTtyFieldAfterCommand; ++i) {
        field = std::strchr(field + 1, ' ');
    }
    if (field == nullptr) return Holder::kUnknown;
    char* end = nullptr;
    const long terminal = std::strtol(field + 1, &end, 10);
    if (end == field + 1) return Holder::kUnknown;
    return static_cast<unsigned int>(terminal) == device ? Holder::kHolds : Holder::kNot;
}

bool is_digits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// kNot only when every process was looked at and none holds `device`.
Holder any_process_holds(unsigned int device) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return Holder::kUnknown;
    Holder result = Holder::kNot;
    while (result == Holder::kNot) {
        errno = 0;
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) {
            if (errno != 0) result = Holder::kUnknown;
            break;
        }
        if (is_digits(entry->d_name)) {
            result = process_holds(::dirfd(proc), entry->d_name, device);
        }
    }
    ::closedir(proc);
    return result;
}

}  // namespace

TerminalHolder controlling_terminal_holder(int fd) {
    if (is_own_controlling_terminal(fd)) return TerminalHolder::eSession;
    const unsigned int device = terminal_device(fd);
    if (device == 0) return TerminalHolder::eUnknown;
    switch (any_process_holds(device)) {
        case Holder::kNot: return TerminalHolder::eNobody;
        case Holder::kHolds: return TerminalHolder::eSession;
        default: return TerminalHolder::eUnknown;
    }
}
