#pragma once
// The Windows port reader: a communications device opened for overlapped input and read by
// one thread per open reader. A stop event ends the thread even while a read is pending.

#include <windows.h>

#include <chrono>

#include "serial_port_reader_base.h"

class SerialPortReader : public SerialPortReaderBase {
public:
    explicit SerialPortReader(IReader* reader);
    ~SerialPortReader() override;

    bool Open() override;
    bool Probe() override;
    void Close() override;

private:
    bool takePort();  // opened and judged a communications device, or refused with the reason
    DWORD SetPortParams();  // the speed the device then runs at, or 0 when unknown
    void setReaderTimeouts();
    // Reads and drops what waits and what arrives until the line is quiet for `quiet`, or for
    // the watch's limit in all; the framing then knows whether a code is still open.
    void dropWhatWaits(std::chrono::milliseconds quiet);
    DWORD readQueued(char* buffer, DWORD size);
    static DWORD WINAPI threadRoutine(LPVOID reader);
    void readLoop();
    bool lineGone(DWORD readError);  // a failed read's error means the device went away
    void cancelPendingRead(OVERLAPPED* overlapped);
    bool waitForStop(DWORD timeoutMs);
    void releaseHandles();

    HANDLE m_hPort = INVALID_HANDLE_VALUE;
    HANDLE m_hThread = INVALID_HANDLE_VALUE;
    HANDLE m_hStopEvent = INVALID_HANDLE_VALUE;
    HANDLE m_hReadEvent = INVALID_HANDLE_VALUE;  // the thread's overlapped reads
};
