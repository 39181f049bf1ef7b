/*
 * Makes a pseudo-terminal pair and lets a test act as the device at its master end. The
 * constructor opens both ends and sets the line mode through the slave. send and sendBefore write
 * scanner bytes into the master, and sentBack reads what the line returns there. The queue waits,
 * settings, exclusive and openersInProcess inspect the line through the slave descriptor, which
 * stays open for the object's whole life. unplug closes only the master, so the line hangs up
 * while the slave and its settings stay readable.
 */
#include "pty_scanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <thread>

namespace velmor_test {

// Both ends are marked close-on-exec so a program the test starts inherits neither; a failing
// openpty throws, which is why the destructor can close m_slave without checking it.
PtyScanner::PtyScanner(Mode mode) {
    char name[128] = {};
    if (openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    m_path = name;
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    // kKernelDefaults keeps the line exactly as openpty made it; the other two modes start from
    // its current settings and differ only by cfmakeraw.
    if (mode == Mode::kKernelDefaults) return;
    termios tio{};
    tcgetattr(m_slave, &tio);
    if (mode == Mode::kRaw) {
        cfmakeraw(&tio);
        // VMIN 1 and VTIME 0 make a read on the slave return as soon as one byte is there, with no
        // inter-byte timer.
        tio.c_cc[VMIN] = 1;
        tio.c_cc[VTIME] = 0;
    }
    // Echo goes off in both remaining modes, so sentBack sees only what the reader of the slave
    // writes back, not the scanner's own bytes.
    tio.c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL);
    tcsetattr(m_slave, TCSANOW, &tio);
}

PtyScanner::~PtyScanner() {
    if (m_master >= 0) close(m_master);
    close(m_slave);
}

// Loops because write may take fewer bytes than asked; it blocks while the master's buffer is full
// and throws on a failed or zero-byte write.
void PtyScanner::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) throw std::runtime_error("write into the pty failed");
        done += static_cast<size_t>(n);
    }
}

std::string PtyScanner::sentBack(std::chrono::milliseconds window) {
    // The whole window is waited out when nothing comes: that is the outcome being checked.
    std::string back;
    const auto deadline = std::chrono::steady_clock::now() + window;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd = {m_master, POLLIN, 0};
        // Each poll waits only for what is left of the window, so several small arrivals still end
        // at the one deadline; a poll error and an elapsed window both return what was gathered so
        // far.
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return back;
        char buffer[256];
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0) return back;
        back.append(buffer, static_cast<size_t>(n));
    }
}

bool PtyScanner::sendBefore(const std::string& bytes,
                            std::chrono::steady_clock::time_point deadline) {
    size_t done = 0;
    while (done < bytes.size()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p = {m_master, POLLOUT, 0};
        const int ready = poll(&p, 1, static_cast<int>(left.count()));
        // An interrupted poll is treated like an empty round: the loop recomputes the time left
        // and polls again.
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool PtyScanner::waitUntilTaken(std::chrono::milliseconds timeout) const {
    // The slave's input queue is shared by all its openers, so our own descriptor sees when
    // the add-in has read it empty.
    return waitForQueue([](int pending) { return pending == 0; }, timeout);
}

bool PtyScanner::waitUntilPending(int count, std::chrono::milliseconds timeout) const {
    return waitForQueue([count](int pending) { return pending == count; }, timeout);
}

bool PtyScanner::waitForQueue(const std::function<bool(int)>& done,
                              std::chrono::milliseconds timeout) const {
    // The queue offers no event for its length, hence the short polls.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The queue is measured at least once, so a zero timeout still succeeds when it already
    // matches; at one check per millisecond, a 50 ms timeout gives about 50 checks.
    for (;;) {
        int pending = 0;
        // FIONREAD on the slave counts the bytes waiting in its input queue; a failing ioctl ends
        // the wait with false.
        if (ioctl(m_slave, FIONREAD, &pending) != 0) return false;
        if (done(pending)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

termios PtyScanner::settings() const {
    termios tio{};
    if (tcgetattr(m_slave, &tio) != 0) throw std::runtime_error("tcgetattr failed");
    return tio;
}

std::optional<bool> PtyScanner::exclusive() const {
    int on = 0;
    // A nonzero value written by TIOCGEXCL means exclusive mode is on.
    if (ioctl(m_slave, TIOCGEXCL, &on) == 0) return on != 0;
    // A kernel from 3.8 on answers this on any terminal; an older one, or a user-mode
    // emulator, lacks it.
    if (errno == ENOSYS || errno == EINVAL || errno == ENOTTY) return std::nullopt;
    throw std::runtime_error("TIOCGEXCL failed");
}

int PtyScanner::openersInProcess() const {
    struct stat ours {};
    fstat(m_slave, &ours);
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    // -1 means the descriptors could not be listed, which is distinct from zero openers.
    if (dir == nullptr) return -1;
    // Each entry of /proc/self/fd is a descriptor of this process; it counts when it is a
    // character device with our slave's device number, whatever path opened it.
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::stoi(entry->d_name);
        struct stat st {};
        // Our own slave and the descriptor that opendir holds for the listing are skipped, as is
        // any descriptor that fstat can no longer examine.
        if (fd == m_slave || fd == dirfd(dir) || fstat(fd, &st) != 0) continue;
        if (S_ISCHR(st.st_mode) && st.st_rdev == ours.st_rdev) ++count;
    }
    closedir(dir);
    return count;
}

// Compares the flag words, every control character and both speeds read through cfget*speed, so
// bytes outside these fields do not affect the result.
bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Setting m_master to -1 keeps the destructor from closing it a second time.
void PtyScanner::unplug() {
    if (m_master >= 0) close(m_master);
    m_master = -1;
}

}  // namespace velmor_test
