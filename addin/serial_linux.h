#pragma once
// The Linux port reader: a terminal device, put into raw input, read by one thread per open
// reader. The thread blocks in poll() on the device and on a wake-up descriptor, so an idle
// port costs nothing and Close ends the thread at once. While open, the line is held alone
// (an advisory lock, and the terminal's exclusive mode); Close gives it back with the
// settings it had. A line that another program keeps in exclusive mode is never taken.

#include <termios.h>

#include <atomic>
#include <thread>

#include "serial_port_reader_base.h"

class SerialPortReader : public SerialPortReaderBase {
public:
    explicit SerialPortReader(IReader* reader);
    ~SerialPortReader() override;

    bool Open() override;
    bool Probe() override;
    void Close() override;

private:
    bool takeLine();  // opened, judged and held, or refused with the reason
    bool holdLine();
    void releaseLine();
    void SetPortParams();
    // Reads and drops what the line holds until it has been quiet for a few characters'
    // time; false when it was still busy at the limit of the watch.
    bool dropUntilQuiet();
    void threadFunc();
    enum class ReadOutcome { eDrained, eFailed, eGone };
    ReadOutcome readAvailable();
    bool waitForStop(int timeoutMs);
    void releasePort();  // the line as it was found, and every descriptor closed

    int m_portDesc = -1;
    int m_wakeDesc = -1;  // eventfd: Close writes it to wake the thread
    bool m_lineHeld = false;  // locked and exclusive, with its settings in m_foundSettings
    bool m_settingsApplied = false;  // the claim's settings replaced m_foundSettings
    termios m_foundSettings{};
    std::thread m_thread;
    std::atomic<bool> m_isOpened{false};
};
