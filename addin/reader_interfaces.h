#pragma once
// The two sides between the component and its port reader.

#include <cstdint>
#include <memory>
#include <string>

// The component's side: receives every complete barcode, on the reader's thread, in the
// interface's 16-bit form and followed by a 0 unit. The text is the reader's own and lasts
// only for the call.
class IReader {
public:
    virtual ~IReader() {}
    virtual void OnRead(const uint16_t* code) = 0;
    // Once per claim, on the reader's thread, at the first lasting failure of the line (a
    // scanner unplugged, the other side of a pseudo-terminal gone). The reader goes on as
    // before; Close and a new claim work as ever.
    virtual void OnLineLost() = 0;
};

// The reader's side: line settings, and opening and closing the device.
class ISerialPortReader {
public:
    virtual ~ISerialPortReader() {}
    virtual int getDataBits() = 0;
    virtual int getParity() = 0;
    virtual const std::wstring& getPort() = 0;
    virtual int getSpeed() = 0;
    virtual int getStopBits() = 0;
    virtual char getStopChar() = 0;
    virtual void setDataBits(int value) = 0;
    virtual void setParity(int value) = 0;
    virtual void setPort(std::wstring value) = 0;
    virtual void setSpeed(int value) = 0;
    virtual void setStopBits(int value) = 0;
    virtual void setStopChar(char value) = 0;
    virtual void Close() = 0;
    // Claims the line: held, settings applied, what waited and a scan in progress dropped, the
    // reader's thread started. False, with refusal() saying why, when the line is not taken.
    virtual bool Open() = 0;
    // Whether Open would take the line now: it is opened, judged, held and let go, and
    // nothing waiting on it is read or dropped. False, with refusal() saying why, when not.
    virtual bool Probe() = 0;
    // Why the last Open or Probe failed: a static text in plain words (claim_refusal.h).
    virtual const wchar_t* refusal() const = 0;
};

// The platform's reader (one implementation file per platform), reporting to `reader`.
std::unique_ptr<ISerialPortReader> make_serial_port_reader(IReader* reader);
