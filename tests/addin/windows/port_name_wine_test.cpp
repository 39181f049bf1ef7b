// Port names under Wine, through the add-in's exports: a COM port above 9 claims as written,
// and a name that is no local port is never opened. Wine maps a share name to its prefix's
// dosdevices/unc folder, where the test's trap (unc_trap.sh) leads to a live serial line that
// any reader opening the name would claim; and a pipe of the test's own sees every opener.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "component_fixture.h"
#include "scanner_line.h"

namespace velmor_test {
namespace {

constexpr std::chrono::milliseconds kEventDeadline{5000};
constexpr DWORD kConnectDeadlineMs = 5000;
// How long a connection to the pipe is looked for after the claims: the opens it would come
// from have all returned by then, so this only covers its report reaching the test.
constexpr DWORD kNoConnectionWindowMs = 200;

const wchar_t kTrapPipe[] = L"\\\\.\\pipe\\velmor-port-trap";

// A name's text for the component and for CreateFileW.
struct PortName {
    std::u16string port;
    std::wstring wide;
};

PortName port_name(const wchar_t* name) {
    const std::wstring wide(name);
    return {std::u16string(wide.begin(), wide.end()), wide};
}

// Whether `name`, opened as the reader would open it, is a communications line.
bool opens_as_a_serial_line(const std::wstring& name) {
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    const bool serial = GetCommState(handle, &dcb) != FALSE;
    CloseHandle(handle);
    return serial;
}

using PortNameUnderWineTest = ComponentFixture;

TEST_F(PortNameUnderWineTest, AComPortAboveNineIsClaimedAsWritten) {
    ScannerLine line;
    ASSERT_EQ(line.error(), "");
    ASSERT_TRUE(component().setText(u"Port", scanner_port()));  // COM12
    EXPECT_EQ(claim_outcome(component()), "Claimed false, Claim true");
    ASSERT_TRUE(line.send("4006381333931\r"));
    ASSERT_TRUE(m_host.waitForEvents(1, kEventDeadline)) << "waited for the scanned code";
    EXPECT_EQ(m_host.events().at(0).data, u"4006381333931");
}

TEST_F(PortNameUnderWineTest, ShareNamesAreNeverOpened) {
    for (const wchar_t* name : {L"\\\\velmorhost\\share\\x", L"//velmorhost/share/x",
                                L"\\\\?\\UNC\\velmorhost\\share\\x"}) {
        const PortName trap = port_name(name);
        ASSERT_TRUE(opens_as_a_serial_line(trap.wide))
            << "the trap is not set: Wine does not reach a line through this name";
        ASSERT_TRUE(component().setText(u"Port", trap.port));
        EXPECT_EQ(claim_outcome(component()), kRefused);
        component().call(u"Close");
    }
}

TEST_F(PortNameUnderWineTest, PipeNamesAreNeverOpened) {
    HANDLE pipe = CreateNamedPipeW(kTrapPipe, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    OVERLAPPED waiting{};
    waiting.hEvent = connected;
    ASSERT_FALSE(ConnectNamedPipe(pipe, &waiting));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

    for (const wchar_t* name : {kTrapPipe, L"\\\\?\\pipe\\velmor-port-trap",
                                L"//./pipe/velmor-port-trap"}) {
        ASSERT_TRUE(component().setText(u"Port", port_name(name).port));
        EXPECT_EQ(claim_outcome(component()), kRefused);
    }
    EXPECT_EQ(WaitForSingleObject(connected, kNoConnectionWindowMs), static_cast<DWORD>(WAIT_TIMEOUT))
        << "a port name reached the pipe";

    // The pipe does see an opener: the test's own.
    HANDLE client = CreateFileW(kTrapPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(client, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(connected, kConnectDeadlineMs), static_cast<DWORD>(WAIT_OBJECT_0))
        << "waited for the test's own connection";
    if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
    CancelIo(pipe);
    DWORD ignored = 0;
    GetOverlappedResult(pipe, &waiting, &ignored, TRUE);
    CloseHandle(connected);
    CloseHandle(pipe);
}

}  // namespace
}  // namespace velmor_test
