#include "controlling_terminal_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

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

// The tty_nr field of one /proc/<pid>/stat, or 0 when it cannot be read.
unsigned int process_terminal(int procDesc, const char* pid) {
    char path[64];
    if (std::strlen(pid) + sizeof "/stat" > sizeof path) return 0;
    std::strcpy(path, pid);
    std::strcat(path, "/stat");
    const int statDesc = ::openat(procDesc, path, O_RDONLY | O_CLOEXEC);
    if (statDesc < 0) return 0;
    char text[kStatPrefixSize + 1];
    const ssize_t count = ::read(statDesc, text, kStatPrefixSize);
    ::close(statDesc);
    if (count <= 0) return 0;
    text[count] = '\0';
    // The command may hold spaces and parentheses: its end is the last ')'.
    const char* field = std::strrchr(text, ')');
    for (int i = 0; field != nullptr && i < kTtyFieldAfterCommand; ++i) {
        field = std::strchr(field + 1, ' ');
    }
    if (field == nullptr) return 0;
    return static_cast<unsigned int>(std::strtol(field + 1, nullptr, 10));
}

bool is_digits(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

bool is_any_process_terminal(unsigned int device) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (!found) {
        const dirent* entry = ::readdir(proc);
        if (entry == nullptr) break;
        found = is_digits(entry->d_name) && process_terminal(::dirfd(proc), entry->d_name) == device;
    }
    ::closedir(proc);
    return found;
}

}  // namespace

bool is_controlling_terminal(int fd) {
    if (is_own_controlling_terminal(fd)) return true;
    const unsigned int device = terminal_device(fd);
    return device != 0 && is_any_process_terminal(device);
}
