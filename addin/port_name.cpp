#include "port_name.h"

namespace {

const std::wstring kDevicePrefix = L"\\\\.\\";

bool is_ascii_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t ascii_upper(wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; }

// "COM" in any case, then one digit or more.
bool is_com_name(const std::wstring& name) {
    if (name.size() < 4) return false;
    if (ascii_upper(name[0]) != L'C' || ascii_upper(name[1]) != L'O' ||
        ascii_upper(name[2]) != L'M') {
        return false;
    }
    for (size_t i = 3; i < name.size(); ++i) {
        if (!is_ascii_digit(name[i])) return false;
    }
    return true;
}

// A name in the device namespace that names one device: no separator would lead on into a
// path below it, no colon to a drive, and dots alone would climb out of it.
bool is_device_name(const std::wstring& name) {
    if (name.empty() || name.find_first_of(L"\\/:") != std::wstring::npos) return false;
    return name.find_first_not_of(L'.') != std::wstring::npos;
}

}  // namespace

std::wstring local_port_path(const std::wstring& name) {
    if (is_com_name(name)) return kDevicePrefix + name;
    if (name.compare(0, kDevicePrefix.size(), kDevicePrefix) == 0) {
        const std::wstring device = name.substr(kDevicePrefix.size());
        if (is_device_name(device)) return name;
    }
    return std::wstring();
}
