#pragma once
// Line settings shared by the platform readers, and the framing of the byte stream into
// barcodes. Settings take effect at the next Open; the platform reader decides which apply.

#include <cstddef>
#include <string>

#include "barcode_buffer.h"
#include "reader_interfaces.h"

// The longest code collected before it is delivered: far above any symbology's largest
// code, and a bound on memory for a device that never sends a terminator.
constexpr std::size_t kMaxCodeLength = 64 * 1024;

class SerialPortReaderBase : public ISerialPortReader {
public:
    SerialPortReaderBase(IReader* reader, std::wstring defaultPort);

    int getDataBits() override { return m_iDataBits; }
    int getParity() override { return m_iParity; }
    const std::wstring& getPort() override { return m_port; }
    int getSpeed() override { return m_iSpeed; }
    int getStopBits() override { return m_iStopBits; }
    char getStopChar() override { return static_cast<char>(m_chStopChar); }
    void setDataBits(int value) override { m_iDataBits = value; }
    void setParity(int value) override { m_iParity = value; }
    void setPort(std::wstring value) override { m_port = std::move(value); }
    void setSpeed(int value) override { m_iSpeed = value; }
    void setStopBits(int value) override { m_iStopBits = value; }
    void setStopChar(char value) override { m_chStopChar = static_cast<signed char>(value); }
    const wchar_t* refusal() const override { return m_refusal; }

    // Called on the reader thread with each chunk read from the device. CR and LF end a
    // code; the stop character is dropped; other bytes are collected, each as the character
    // of its unsigned value. A code that reaches kMaxCodeLength is delivered as it is.
    virtual void ProcessBuf(const char* buf, int len);

protected:
    // Called by Open before it looks at the line: bytes of an earlier claim are forgotten,
    // the framing takes the stop character that applies from now on, and a loss of the line
    // is reported again.
    void startFraming();
    // What Open drops from the line at the claim (what waited, and what arrived while it
    // watched for the line to go quiet), in order, after startFraming. When the dropped bytes
    // leave a code open, or bytes were lost after them (the device's queue overflowed, so a
    // code may be open unseen), that code is a scan still in progress: the first bytes read
    // are dropped through its terminator, so the first code delivered is one whose first
    // byte came after the claim.
    void dropAtClaim(const char* bytes, std::size_t count);
    void bytesLostAtClaim() { m_skippingOpenCode = true; }
    // The line went quiet after what was dropped (or can give nothing more): a code left open
    // then is a fragment whose rest is not coming (the tail of an earlier claimant's code, a
    // scan broken off), and the first byte after the claim begins a new code. A line that
    // never went quiet while Open watched keeps its open code to be dropped.
    void lineQuietAtClaim() { m_skippingOpenCode = false; }
    // On the reader thread at a lasting failure of the claimed line: the component hears it
    // once per claim, however often the reader tries the line again.
    void lineLost();

    // Open and Probe say why they failed (claim_refusal.h); a success leaves it as it was.
    void refuse(const wchar_t* why) { m_refusal = why; }

private:
    bool endsRun(unsigned char byte) const;
    std::size_t skipOpenCode(const unsigned char* first, const unsigned char* last);
    void appendPastTheLimit(const unsigned char* first, const unsigned char* last);
    void deliverCode();

    IReader* m_reader;
    BarcodeBuffer m_barCode;
    int m_framedStopChar = -1;  // the stop character's byte while open; -1: none
    bool m_skippingOpenCode = false;  // dropping a code begun before the claim
    bool m_lineLostReported = false;  // the reader thread's alone while the claim holds
    const wchar_t* m_refusal = L"";
    int m_iDataBits = 8;
    int m_iParity = 0;
    int m_iSpeed = 9600;
    int m_iStopBits = 0;
    int m_chStopChar = 0;
    std::wstring m_port;
};
