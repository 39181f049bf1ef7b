#include "serial_linux.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>

#include "claim_refusal.h"
#include "controlling_terminal_linux.h"
#include "log_event.h"
#include "port_path_linux.h"
#include "string_conv.h"

namespace {

// A terminal holds at most 4096 bytes of input: one read takes all of it.
constexpr int kReadBufferSize = 4096;
// The terminal layer keeps one byte of its 4096 free: a queue this long is full, and what
// came while it was full may be lost.
constexpr int kFullInputQueue = 4095;
// After a failed or empty read (a device gone away keeps failing at once) the thread waits
// this long, still woken at once by Close, before it tries the device again.
constexpr int kRetryDelayMs = 100;

// At the claim the line is watched until it has been quiet this many characters' time, so a
// scan in progress is seen to its end; but never less than the floor, since USB adapters hand
// input over in bursts up to 16 ms apart and a pseudo-terminal's writer is a program that
// may be slow to run. A line that never goes quiet holds the claim at most the limit.
constexpr int kQuietCharacters = 5;
constexpr std::chrono::milliseconds kQuietFloor{30};
constexpr std::chrono::milliseconds kClaimWatchLimit{250};

struct SpeedCode {
    int bitsPerSecond;
    speed_t code;
};
constexpr SpeedCode kSpeeds[] = {
    {1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
    {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
    {230400, B230400}, {460800, B460800}, {921600, B921600}};

bool speed_code(int bitsPerSecond, speed_t* code) {
    for (const SpeedCode& s : kSpeeds) {
        if (s.bitsPerSecond == bitsPerSecond) {
            *code = s.code;
            return true;
        }
    }
    return false;
}

tcflag_t size_flag(int dataBits, bool* known) {
    *known = true;
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        case 8: return CS8;
        default: *known = false; return CS8;
    }
}

// Only a terminal is a port: whatever the open reached is read only when it is one, so that a
// caller cannot read files through the Port setting. The master side of a pseudo-terminal
// (what /dev/ptmx opens) is of the terminal class, but no scanner's line.
bool is_terminal(int fd) {
    struct stat st {};
    termios tio{};
    unsigned int ptyNumber = 0;
    return ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && ::tcgetattr(fd, &tio) == 0 &&
           ::ioctl(fd, TIOCGPTN, &ptyNumber) != 0;
}

// Every byte as the scanner sent it: no line editing or line length limit, no signal or
// flow-control characters, no translation of CR or of the eighth bit, no echo onto a line
// where many scanners take commands. One byte is enough for a read to return. A break is not
// a byte of a code.
void make_raw(termios* tio) {
    tio->c_iflag &= ~(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IUCLC | IXON | IXOFF |
                      IXANY | IMAXBEL);
    tio->c_iflag |= IGNBRK;
    tio->c_oflag &= ~OPOST;
    tio->c_lflag &= ~(ICANON | ISIG | IEXTEN | XCASE | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL |
                      ECHOPRT | ECHOKE);
    tio->c_cflag |= CREAD;
    tio->c_cc[VMIN] = 1;
    tio->c_cc[VTIME] = 0;
}

// How long the line must stay silent at the claim, from the settings that apply: each
// character is a start bit, its data bits, a parity bit when there is one, and its stop bits.
std::chrono::milliseconds quiet_window(int speed, int dataBits, int parity, int stopBits) {
    const int bits = 1 + dataBits + (parity != 0 ? 1 : 0) + (stopBits == 2 ? 2 : 1);
    const auto characters = std::chrono::milliseconds(
        (1000LL * bits * kQuietCharacters + speed - 1) / std::max(speed, 1));
    return std::max(characters, kQuietFloor);
}

// The characters the device has lost so far (its receiver's overruns and its driver's
// buffer's); 0 where the device does not count them, as a pseudo-terminal loses none.
unsigned long lost_so_far(int fd) {
    serial_icounter_struct counts{};
    if (::ioctl(fd, TIOCGICOUNT, &counts) != 0) return 0;
    return static_cast<unsigned long>(counts.overrun) +
           static_cast<unsigned long>(counts.buf_overrun);
}

bool input_queue_full(int fd) {
    int queued = 0;
    return ::ioctl(fd, FIONREAD, &queued) == 0 && queued >= kFullInputQueue;
}

// A hang-up, or a read that says the device is gone, lasts: the line gives nothing more.
bool is_lasting_failure(int error) { return error == EIO || error == ENXIO; }

// A kernel that does not answer TIOCGEXCL (before 3.8, or qemu-user) cannot say: the line
// reads as not exclusive there.
bool is_exclusive(int fd) {
    int exclusive = 0;
    return ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
}

}  // namespace

std::unique_ptr<ISerialPortReader> make_serial_port_reader(IReader* reader) {
    return std::make_unique<SerialPortReader>(reader);
}

SerialPortReader::SerialPortReader(IReader* reader)
    : SerialPortReaderBase(reader, L"/dev/ttyS0") {}

SerialPortReader::~SerialPortReader() { Close(); }

bool SerialPortReader::Open() {
    if (m_isOpened.load()) return true;
    if (!takeLine()) return false;
    m_wakeDesc = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeDesc < 0) {
        refuse(claim_refusal::kNoResources);
        releasePort();
        return false;
    }
    SetPortParams();
    startFraming();
    // What waited on the line before the claim belongs to no code of ours (the end of a code
    // read by the last claimant, a partial scan), nor does a scan in progress: once the new
    // settings apply they are read and dropped, never flushed unseen.
    if (dropUntilQuiet()) lineQuietAtClaim();
    m_isOpened.store(true);
    try {
        m_thread = std::thread(&SerialPortReader::threadFunc, this);
    } catch (const std::system_error&) {
        m_isOpened.store(false);
        refuse(claim_refusal::kNoResources);
        releasePort();
        return false;
    }
    return true;
}

bool SerialPortReader::Probe() {
    if (m_isOpened.load()) return true;
    if (!takeLine()) return false;
    releasePort();
    return true;
}

bool SerialPortReader::takeLine() {
    log_event("SerialPortReader::takeLine");
    // Only a terminal device under /dev is opened (port_path_linux.h).
    // No controlling terminal: a host without one must not be killed by the line's hangup.
    // Non-blocking: opening a real port without carrier detect would otherwise hang, and the
    // thread only reads after poll() says there is input.
    const wchar_t* why = claim_refusal::kOpenFailed;
    m_portDesc = open_port_path(getPort(), O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, &why);
    if (m_portDesc < 0) {
        refuse(why);
        return false;
    }
    // Each is refused before anything on the line changes: what is no terminal, a terminal a
    // person may type into, a line someone else holds.
    if (!is_terminal(m_portDesc)) {
        why = claim_refusal::kNotASerialLine;
    } else if (const TerminalHolder holder = controlling_terminal_holder(m_portDesc);
               holder != TerminalHolder::eNobody) {
        why = holder == TerminalHolder::eSession ? claim_refusal::kSessionTerminal
                                                 : claim_refusal::kCheckUnfinished;
    } else if (holdLine()) {
        return true;
    } else {
        why = refusal();
    }
    refuse(why);
    releasePort();
    return false;
}

bool SerialPortReader::holdLine() {
    // The lock, not the terminal's exclusive mode, keeps out a second claimant of our own
    // kind: exclusive mode does not stop root, nor a descriptor opened before it was set.
    if (::flock(m_portDesc, LOCK_EX | LOCK_NB) != 0) {
        refuse(claim_refusal::kHeldElsewhere);
        return false;
    }
    // Another program's exclusive mode is its hold on the line, though root's open passes it.
    const bool exclusive = is_exclusive(m_portDesc);
    if (exclusive || ::tcgetattr(m_portDesc, &m_foundSettings) != 0) {
        refuse(exclusive ? claim_refusal::kHeldElsewhere : claim_refusal::kSettingsUnreadable);
        ::flock(m_portDesc, LOCK_UN);
        return false;
    }
    ::ioctl(m_portDesc, TIOCEXCL);  // other programs' opens fail from now on; ours to clear
    m_lineHeld = true;
    return true;
}

void SerialPortReader::releaseLine() {
    if (!m_lineHeld) return;
    // A probe changed no setting: the line is left as it is, untouched.
    if (m_settingsApplied) ::tcsetattr(m_portDesc, TCSANOW, &m_foundSettings);
    m_settingsApplied = false;
    // Only a line found without exclusive mode is held: the mode cleared is the one we set.
    ::ioctl(m_portDesc, TIOCNXCL);
    ::flock(m_portDesc, LOCK_UN);
    m_lineHeld = false;
}

void SerialPortReader::SetPortParams() {
    termios tio{};
    tcgetattr(m_portDesc, &tio);
    make_raw(&tio);

    speed_t speed = B9600;
    if (!speed_code(getSpeed(), &speed)) setSpeed(9600);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);

    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
    switch (getParity()) {
        case 0: break;
        case 1: tio.c_cflag |= PARENB | PARODD; break;
        case 2: tio.c_cflag |= PARENB; break;
        default: setParity(0); break;
    }

    bool knownSize = true;
    const tcflag_t size = size_flag(getDataBits(), &knownSize);
    if (!knownSize) setDataBits(8);
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | size;

    tio.c_cflag &= ~CSTOPB;
    switch (getStopBits()) {
        case 0: break;
        case 2: tio.c_cflag |= CSTOPB; break;
        default: setStopBits(0); break;
    }

    // Recorded on the line as its end-of-file character; the framing removes it from input.
    tio.c_cc[VEOF] = static_cast<cc_t>(getStopChar());
    m_settingsApplied = true;
    tcsetattr(m_portDesc, TCSANOW, &tio);
}

bool SerialPortReader::dropUntilQuiet() {
    using Clock = std::chrono::steady_clock;
    const auto quiet = quiet_window(getSpeed(), getDataBits(), getParity(), getStopBits());
    const Clock::time_point giveUp = Clock::now() + kClaimWatchLimit;
    unsigned long lost = lost_so_far(m_portDesc);
    char buffer[kReadBufferSize];
    for (;;) {
        const bool full = input_queue_full(m_portDesc);
        const ssize_t count = ::read(m_portDesc, buffer, sizeof buffer);
        const int error = count < 0 ? errno : 0;
        if (count > 0) {
            dropAtClaim(buffer, static_cast<std::size_t>(count));
            const unsigned long lostNow = lost_so_far(m_portDesc);
            if (full || lostNow != lost) bytesLostAtClaim();  // lost after what was read
            lost = lostNow;
        } else if (count == 0 || (error != EAGAIN && error != EINTR)) {
            return true;  // gone or failed: the line gives nothing more to wait for
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) return false;  // still busy at the limit
        if (error != EAGAIN) continue;  // read on until the queue is empty
        pollfd line = {m_portDesc, POLLIN, 0};
        const int ready = ::poll(&line, 1, static_cast<int>(std::min(quiet, left).count()));
        if (ready == 0 && quiet <= left) return true;  // silent for the whole window
        if (ready < 0 && errno != EINTR) return true;  // cannot watch: as good as quiet
        if (ready > 0 && (line.revents & POLLIN) == 0) return true;  // hung up, or failed
    }
}

void SerialPortReader::threadFunc() {
    pollfd fds[2] = {{m_portDesc, POLLIN, 0}, {m_wakeDesc, POLLIN, 0}};
    while (m_isOpened.load(std::memory_order_acquire)) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            if (waitForStop(kRetryDelayMs)) break;
            continue;
        }
        if (fds[1].revents != 0) break;
        if (fds[0].revents == 0) continue;
        const ReadOutcome outcome = readAvailable();
        // A hang-up or a device gone lasts: the page hears it once, and the reader goes on
        // trying, as for any failure, but not at full speed.
        const bool gone = outcome == ReadOutcome::eGone || (fds[0].revents & POLLHUP) != 0;
        if (gone) lineLost();
        const bool failed = outcome != ReadOutcome::eDrained || fds[0].revents != POLLIN;
        if (failed && waitForStop(kRetryDelayMs)) break;
    }
}

SerialPortReader::ReadOutcome SerialPortReader::readAvailable() {
    // One wake-up per burst: everything the device holds is read before the next poll. Close
    // is still seen between reads, however long the stream.
    char buffer[kReadBufferSize];
    while (m_isOpened.load(std::memory_order_acquire)) {
        const ssize_t count = ::read(m_portDesc, buffer, sizeof buffer);
        if (count > 0) {
            ProcessBuf(buffer, static_cast<int>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
            return ReadOutcome::eDrained;
        } else {
            return count < 0 && is_lasting_failure(errno) ? ReadOutcome::eGone
                                                          : ReadOutcome::eFailed;
        }
    }
    return ReadOutcome::eDrained;
}

bool SerialPortReader::waitForStop(int timeoutMs) {
    pollfd wake = {m_wakeDesc, POLLIN, 0};
    return ::poll(&wake, 1, timeoutMs) > 0;
}

void SerialPortReader::Close() {
    if (!m_isOpened.load()) return;
    log_event("SerialPortReader::Close");
    m_isOpened.store(false, std::memory_order_release);
    const uint64_t one = 1;
    ssize_t written = ::write(m_wakeDesc, &one, sizeof one);
    (void)written;  // an eventfd write can only fail when its counter is full
    m_thread.join();  // the thread must be gone before its descriptors are closed
    releasePort();
}

void SerialPortReader::releasePort() {
    releaseLine();
    if (m_portDesc >= 0) ::close(m_portDesc);
    if (m_wakeDesc >= 0) ::close(m_wakeDesc);
    m_portDesc = -1;
    m_wakeDesc = -1;
}
