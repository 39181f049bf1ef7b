/*
 * Opens the relay's feed and control ports, sends scanner input through the feed port, and asks
 * the control port one-letter questions. `ask` writes the letter and reads back one newline-ended
 * line, ending at the control port's read deadline. `command`, `waitUntilQueued` and
 * `deviceSettings` build on `ask`, each checking or parsing the answer and putting any reason for
 * failure in `why`.
 */
#include "scanner_line.h"

#include <cstdio>
#include <cstring>

namespace velmor_test {

namespace {

constexpr DWORD kAnswerDeadlineMs = 5000;

std::wstring wide(const char* ascii) { return std::wstring(ascii, ascii + strlen(ascii)); }

HANDLE open_port(const char* name, std::string* error) {
    // The device namespace's form: the only one that reaches COM10 and above.
    const std::wstring path = L"\\\\.\\" + wide(name);
    // Share mode 0 asks for exclusive access, and no overlapped flag is given, so every read and
    // write on these handles waits until done.
    HANDLE port = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        *error += std::string("cannot open ") + name + " (error " +
                  std::to_string(GetLastError()) + "); ";
    }
    return port;
}

bool write_all(HANDLE port, const std::string& bytes) {
    DWORD written = 0;
    // A short write counts as a failure, as does a failed call.
    return WriteFile(port, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

}  // namespace

ScannerLine::ScannerLine() {
    m_feed = open_port(VELMOR_FEED_PORT, &m_error);
    m_control = open_port(VELMOR_CONTROL_PORT, &m_error);
    if (m_control != INVALID_HANDLE_VALUE) {
        // Every read of an answer ends by this deadline, whether or not it came.
        COMMTIMEOUTS timeouts{};
        // With the interval and multiplier fields left zero, a one-byte ReadFile returns with a
        // count of 0 after 5 s when nothing arrived.
        timeouts.ReadTotalTimeoutConstant = kAnswerDeadlineMs;
        SetCommTimeouts(m_control, &timeouts);
    }
}

ScannerLine::~ScannerLine() {
    if (m_feed != INVALID_HANDLE_VALUE) CloseHandle(m_feed);
    if (m_control != INVALID_HANDLE_VALUE) CloseHandle(m_control);
}

bool ScannerLine::send(const std::string& bytes) { return write_all(m_feed, bytes); }

bool ScannerLine::ask(char letter, std::string* answer, std::string* why) {
    if (!write_all(m_control, std::string(1, letter))) {
        *why = "cannot ask the control port";
        return false;
    }
    answer->clear();
    char c = 0;
    DWORD count = 0;
    while (ReadFile(m_control, &c, 1, &count, nullptr) && count == 1 && c != '\n') *answer += c;
    // `c` keeps the last byte read, so it is '\n' only when the loop ended on a newline; a timeout
    // or a failed read leaves something else.
    if (c != '\n') {
        *why = "no answer from the control port within 5 s (got \"" + *answer + "\")";
        return false;
    }
    return true;
}

bool ScannerLine::command(char letter, const char* expected, std::string* why) {
    std::string answer;
    if (!ask(letter, &answer, why)) return false;
    if (answer == expected) return true;
    *why = "unexpected answer \"" + answer + "\"";
    return false;
}

bool ScannerLine::hangUpDeadPort(std::string* why) { return command('h', "hung-up", why); }

bool ScannerLine::waitUntilQueued(int count, std::chrono::milliseconds timeout,
                                  std::string* why) {
    // The device offers no event for its queue's length; each answer is a round trip through
    // the relay, so the asks are spaced by that alone.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string answer;
    for (;;) {
        // The deadline is checked only after an answer, so at least one ask is made even with a
        // zero timeout.
        if (!ask('q', &answer, why)) return false;
        int queued = -1;
        if (std::sscanf(answer.c_str(), "queued=%d", &queued) != 1) {
            *why = "unexpected answer \"" + answer + "\"";
            return false;
        }
        // Only an exact count ends the wait: with 5 bytes queued and 3 asked for, polling goes on
        // until the deadline.
        if (queued == count) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            *why = "waited for " + std::to_string(count) + " bytes queued on the port, saw " +
                   std::to_string(queued);
            return false;
        }
    }
}

bool ScannerLine::deviceSettings(DeviceSettings* settings, std::string* why) {
    std::string answer;
    if (!ask('s', &answer, why)) return false;
    int parodd = 0, cmspar = 0, cstopb = 0;
    // An "error=<n>" reply parses no field and fails here, with its text kept in `why`.
    if (std::sscanf(answer.c_str(), "speed=%u parodd=%d cmspar=%d cstopb=%d veof=%u",
                    &settings->speed, &parodd, &cmspar, &cstopb, &settings->eofChar) != 5) {
        *why = "unexpected answer \"" + answer + "\"";
        return false;
    }
    settings->parodd = parodd != 0;
    settings->cmspar = cmspar != 0;
    settings->twoStopBits = cstopb != 0;
    return true;
}

// The prefix joins the macro's literal into one u16 literal.
std::u16string scanner_port() { return u"" VELMOR_SCANNER_PORT; }
std::u16string dead_port() { return u"" VELMOR_DEAD_PORT; }

}  // namespace velmor_test
