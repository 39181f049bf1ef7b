// Which port names the Windows reader opens, and as what: only a port of this machine.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "port_name.h"

namespace {

struct NameCase {
    const wchar_t* name;
    const wchar_t* opened;  // empty: refused, nothing is opened
};

void PrintTo(const NameCase& c, std::ostream* out) {
    for (const wchar_t* p = c.name; *p != 0; ++p) *out << static_cast<char>(*p < 128 ? *p : '?');
}

const NameCase kNames[] = {
    // Ports: every COM number in the device namespace, in any case.
    {L"COM1", L"\\\\.\\COM1"},
    {L"com3", L"\\\\.\\com3"},
    {L"CoM12", L"\\\\.\\CoM12"},
    {L"COM256", L"\\\\.\\COM256"},
    {L"\\\\.\\COM10", L"\\\\.\\COM10"},
    {L"\\\\.\\VelmorUsbScanner0", L"\\\\.\\VelmorUsbScanner0"},
    // Not a port of this machine.
    {L"", L""},
    {L"COM", L""},
    {L"COM1:", L""},
    {L"COM1 ", L""},
    {L"COMX", L""},
    {L"COM-1", L""},
    {L"LPT1", L""},
    {L"\\\\host\\share\\x", L""},
    {L"//host/share/x", L""},
    {L"\\\\?\\UNC\\host\\share\\x", L""},
    {L"\\\\?\\C:\\secret.txt", L""},
    {L"\\\\?\\COM1", L""},
    {L"//./COM1", L""},
    {L"\\\\.\\pipe\\velmor", L""},
    {L"\\\\.\\mailslot\\velmor", L""},
    {L"\\\\.\\Z:", L""},
    {L"\\\\.\\C:\\secret.txt", L""},
    {L"\\\\.\\GLOBALROOT\\Device\\Serial0", L""},
    {L"\\\\.\\", L""},
    {L"\\\\.\\..", L""},
    {L"C:\\secret.txt", L""},
    {L"secret.txt", L""},
    {L"..\\COM1", L""},
};

class PortNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortNameTest, OnlyALocalPortIsOpened) {
    EXPECT_EQ(local_port_path(GetParam().name), std::wstring(GetParam().opened));
}

INSTANTIATE_TEST_SUITE_P(Names, PortNameTest, ::testing::ValuesIn(kNames));

}  // namespace
