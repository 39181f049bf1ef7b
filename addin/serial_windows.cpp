#include "serial_windows.h"

#include <algorithm>
#include <chrono>

#include "claim_refusal.h"
#include "log_event.h"
#include "port_name.h"

namespace {

constexpr DWORD kReadBufferSize = 512;
constexpr DWORD kQueueSize = 256;
// A read completes this long after the last byte that arrived: one scan, one block.
constexpr DWORD kReadIntervalMs = 100;
// After a read that failed or brought nothing (a device gone away does so at once, again and
// again) the thread waits this long, still ended at once by Close, before it reads again.
constexpr DWORD kRetryDelayMs = 100;

// At the claim the reader watches the line until it has been quiet this many characters'
// times, but never less than the floor (a USB adapter hands bytes over in bursts some
// milliseconds apart, and a line Wine maps to a pseudo-terminal has its own delays), and
// never longer than the limit in all, so a line that never goes quiet does not hold Claim.
constexpr int kQuietCharacters = 4;
constexpr DWORD kQuietFloorMs = 50;
constexpr DWORD kWatchLimitMs = 500;
// The most bits a character takes on the line: start, eight data, parity, two stop.
constexpr DWORD kBitsPerCharacter = 12;

// Errors of a read that mean the device is gone for good (a USB adapter unplugged, its driver
// stopped; under Wine, the other side of the pseudo-terminal closed: a broken pipe).
bool means_line_lost(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_COMMAND:
        case ERROR_BROKEN_PIPE:
        case ERROR_DEVICE_NOT_CONNECTED:
        case ERROR_DEVICE_REMOVED:
        case ERROR_GEN_FAILURE:
        case ERROR_INVALID_HANDLE: return true;
        default: return false;
    }
}

// How long the line must stay quiet at the claim, from the speed the device runs at.
std::chrono::milliseconds quiet_window(DWORD bitsPerSecond) {
    DWORD ms = kWatchLimitMs;
    if (bitsPerSecond > 0) {
        const DWORD characterMs = (kBitsPerCharacter * 1000 + bitsPerSecond - 1) / bitsPerSecond;
        ms = std::min(kWatchLimitMs, std::max(kQuietFloorMs, kQuietCharacters * characterMs));
    }
    return std::chrono::milliseconds(ms);
}

HANDLE new_auto_reset_event() {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return event != nullptr ? event : INVALID_HANDLE_VALUE;
}

// Only a communications device is a port: a file, a pipe or another device opened by its
// name must never be read, so that a caller cannot read files through the Port setting.
bool is_comm_device(HANDLE handle) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    return GetFileType(handle) == FILE_TYPE_CHAR && GetCommState(handle, &dcb);
}

// Why CreateFileW refused a port. Without sharing, a port another program holds and one this
// user may not open both answer access denied.
const wchar_t* open_refusal(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return claim_refusal::kNoSuchDevice;
        case ERROR_ACCESS_DENIED: return claim_refusal::kInUseOrNotPermitted;
        case ERROR_SHARING_VIOLATION: return claim_refusal::kHeldElsewhere;
        default: return claim_refusal::kOpenFailed;
    }
}

void close_handle(HANDLE* handle) {
    if (*handle != INVALID_HANDLE_VALUE) CloseHandle(*handle);
    *handle = INVALID_HANDLE_VALUE;
}

}  // namespace

std::unique_ptr<ISerialPortReader> make_serial_port_reader(IReader* reader) {
    return std::make_unique<SerialPortReader>(reader);
}

SerialPortReader::SerialPortReader(IReader* reader)
    : SerialPortReaderBase(reader, L"COM1") {}

SerialPortReader::~SerialPortReader() { Close(); }

bool SerialPortReader::Open() {
    if (m_hThread != INVALID_HANDLE_VALUE) return true;
    m_hStopEvent = new_auto_reset_event();
    m_hReadEvent = new_auto_reset_event();
    if (m_hStopEvent == INVALID_HANDLE_VALUE || m_hReadEvent == INVALID_HANDLE_VALUE) {
        refuse(claim_refusal::kNoResources);
        releaseHandles();
        return false;
    }
    if (!takePort()) {
        releaseHandles();  // so that the next Open starts afresh
        return false;
    }
    const DWORD bitsPerSecond = SetPortParams();
    startFraming();
    dropWhatWaits(quiet_window(bitsPerSecond));
    setReaderTimeouts();

    HANDLE thread = CreateThread(nullptr, 0, &SerialPortReader::threadRoutine, this, 0, nullptr);
    if (thread == nullptr) {
        refuse(claim_refusal::kNoResources);
        releaseHandles();
        return false;
    }
    m_hThread = thread;
    return true;
}

bool SerialPortReader::Probe() {
    if (m_hThread != INVALID_HANDLE_VALUE) return true;
    const bool taken = takePort();
    close_handle(&m_hPort);
    return taken;
}

bool SerialPortReader::takePort() {
    log_event(L"SerialPortReader::takePort");
    // A name that is no local port is refused like a port that does not open, unopened.
    const std::wstring path = local_port_path(getPort());
    if (path.empty()) {
        refuse(L"the name is refused: not COMn or \\\\.\\NAME");
        return false;
    }
    m_hPort = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_FLAG_OVERLAPPED, nullptr);
    if (m_hPort == INVALID_HANDLE_VALUE) {
        refuse(open_refusal(GetLastError()));
        return false;
    }
    if (!is_comm_device(m_hPort)) {
        refuse(claim_refusal::kNotASerialLine);
        close_handle(&m_hPort);
        return false;
    }
    return true;
}

DWORD SerialPortReader::SetPortParams() {
    SetupComm(m_hPort, kQueueSize, kQueueSize);

    // The settings go into the device's control block as they are, so the property values are
    // the block's own codes (parity 3 is mark, stop bits 1 is one and a half). A device whose
    // block cannot be read keeps its settings rather than being given a block of zeros. The
    // driver reads in binary mode and keeps the end-of-file character in the data: the
    // framing removes it, as on Linux.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    DWORD bitsPerSecond = 0;
    if (GetCommState(m_hPort, &dcb)) {
        dcb.BaudRate = static_cast<DWORD>(getSpeed());
        dcb.ByteSize = static_cast<BYTE>(getDataBits());
        dcb.Parity = static_cast<BYTE>(getParity());
        dcb.StopBits = static_cast<BYTE>(getStopBits());
        dcb.EofChar = getStopChar();
        SetCommState(m_hPort, &dcb);
        // The speed the device runs at: a speed it refused left its own in place.
        if (GetCommState(m_hPort, &dcb)) bitsPerSecond = dcb.BaudRate;
    }

    // While the claim watches the line, a read returns at once with what is queued: none waits
    // on an empty queue.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    SetCommTimeouts(m_hPort, &timeouts);
    SetCommMask(m_hPort, EV_RXCHAR);
    // Output is ours to drop; input is read and judged by the watch instead, never flushed
    // blind: a blind flush keeps whatever arrives a moment later, the rest of a scan.
    PurgeComm(m_hPort, PURGE_TXABORT | PURGE_TXCLEAR);
    return bitsPerSecond;
}

void SerialPortReader::setReaderTimeouts() {
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = kReadIntervalMs;
    SetCommTimeouts(m_hPort, &timeouts);
}

void SerialPortReader::dropWhatWaits(std::chrono::milliseconds quiet) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const Clock::time_point limit = start + std::chrono::milliseconds(kWatchLimitMs);
    // Looked at a few times within each quiet window: often enough to see it end in time. A
    // timed wait on the device itself (a comm event, a read with a first-byte timeout) is not
    // kept alike by every driver and emulation, while this look is, at a bounded cost: at most
    // a few dozen looks a claim, on a line that never goes quiet.
    const DWORD pauseMs = static_cast<DWORD>(std::max<long long>(1, quiet.count() / 4));
    Clock::time_point lastArrival = start;
    char buffer[kReadBufferSize];
    for (;;) {
        DWORD errors = 0;
        COMSTAT status{};
        if (!ClearCommError(m_hPort, &errors, &status)) return;  // nothing to watch with
        const DWORD queued = std::min(status.cbInQue, kReadBufferSize);
        const DWORD count = queued > 0 ? readQueued(buffer, queued) : 0;
        if (count > 0) {
            dropAtClaim(buffer, count);
            lastArrival = Clock::now();
        }
        // The queue overflowed or the device overran: bytes are missing after those read.
        if ((errors & (CE_OVERRUN | CE_RXOVER)) != 0) bytesLostAtClaim();
        const Clock::time_point now = Clock::now();
        if (count == 0 && now - lastArrival >= quiet) {
            // Quiet: the scan that was sending has ended, whole or not, and the next byte
            // begins a new code.
            lineQuietAtClaim();
            return;
        }
        if (now >= limit) return;  // still sending: the framing drops through its code's end
        if (count == 0) Sleep(pauseMs);
    }
}

DWORD SerialPortReader::readQueued(char* buffer, DWORD size) {
    // The bytes asked for are queued and the timeouts return at once, so this read is done or
    // about to be; it is waited for only within the watch's limit all the same.
    OVERLAPPED overlapped{};
    overlapped.hEvent = m_hReadEvent;
    DWORD count = 0;
    if (ReadFile(m_hPort, buffer, size, &count, &overlapped)) return count;
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    if (WaitForSingleObject(m_hReadEvent, kWatchLimitMs) != WAIT_OBJECT_0) {
        cancelPendingRead(&overlapped);
        return 0;
    }
    return GetOverlappedResult(m_hPort, &overlapped, &count, FALSE) ? count : 0;
}

DWORD WINAPI SerialPortReader::threadRoutine(LPVOID reader) {
    if (reader != nullptr) static_cast<SerialPortReader*>(reader)->readLoop();
    return 0;
}

void SerialPortReader::readLoop() {
    char buffer[kReadBufferSize];
    // Each pass looks at the stop event first: under a steady stream reads may complete at
    // once, and Close must still end the thread.
    while (!waitForStop(0)) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_hReadEvent;
        DWORD count = 0;
        bool received = ReadFile(m_hPort, buffer, kReadBufferSize, &count, &overlapped) != FALSE;
        DWORD error = received ? ERROR_SUCCESS : GetLastError();
        if (!received && error == ERROR_IO_PENDING) {
            const HANDLE events[2] = {m_hStopEvent, m_hReadEvent};
            const DWORD woken = WaitForMultipleObjects(2, events, FALSE, INFINITE);
            if (woken != WAIT_OBJECT_0 + 1) {
                // Stop, or a wait that cannot work: the pending read must be finished before
                // the thread leaves, since it writes into this thread's buffer.
                cancelPendingRead(&overlapped);
                return;
            }
            received = GetOverlappedResult(m_hPort, &overlapped, &count, FALSE) != FALSE;
            error = received ? ERROR_SUCCESS : GetLastError();
        }
        if (received && count > 0) {
            ProcessBuf(buffer, static_cast<int>(count));
            continue;
        }
        if (!received && lineGone(error)) lineLost();  // heard once per claim
        if (waitForStop(kRetryDelayMs)) return;
    }
}

bool SerialPortReader::lineGone(DWORD readError) {
    if (means_line_lost(readError)) return true;
    // A line error (parity, framing, overrun) aborts reads until it is cleared when the device
    // is set to do so; a device that cannot even be asked for its errors is gone.
    if (readError != ERROR_OPERATION_ABORTED) return false;
    DWORD errors = 0;
    return !ClearCommError(m_hPort, &errors, nullptr);
}

void SerialPortReader::cancelPendingRead(OVERLAPPED* overlapped) {
    CancelIo(m_hPort);
    DWORD count = 0;
    GetOverlappedResult(m_hPort, overlapped, &count, TRUE);  // waits until it is really over
}

bool SerialPortReader::waitForStop(DWORD timeoutMs) {
    // A wait that fails would never see the stop event either: end rather than spin.
    return WaitForSingleObject(m_hStopEvent, timeoutMs) != WAIT_TIMEOUT;
}

void SerialPortReader::Close() {
    if (m_hPort == INVALID_HANDLE_VALUE) return;
    log_event("SerialPortReader::Close");
    SetEvent(m_hStopEvent);
    WaitForSingleObject(m_hThread, INFINITE);  // the thread uses the handles closed below
    releaseHandles();
}

void SerialPortReader::releaseHandles() {
    close_handle(&m_hStopEvent);
    close_handle(&m_hThread);
    close_handle(&m_hPort);
    close_handle(&m_hReadEvent);
}
