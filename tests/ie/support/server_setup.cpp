/*
 * Finds and loads the server copy under test, calls its exported functions, and prepares its
 * registration for running under Wine. server_path takes the VELMOR_IE_SERVER override when it is
 * set and non-empty, else the built-in path. server_module loads that file once, and
 * call_server_export calls through it. register_server_for_wine runs three steps in order and
 * stops at the first failure: the server's DllRegisterServer, then the optional add-in's
 * DllInstall, then copying per-user classes to the machine hive.
 */
#include "server_setup.h"

#include <cstdlib>
#include <cstring>

namespace velmor_test {

// Slashes become backslashes, and a path that then begins with a backslash gets a drive prefix,
// e.g. "/opt/srv/a.dll" becomes "Z:\opt\srv\a.dll".
std::wstring windows_path(const std::wstring& path) {
    std::wstring wide = path;
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    // A Unix path reaches Windows programs under Wine through drive Z:.
    return wide.size() > 0 && wide[0] == L'\\' ? L"Z:" + wide : wide;
}

std::wstring server_path() {
    // A test may name another copy of the server (one with a stand-in add-in beside it).
    const wchar_t* chosen = _wgetenv(L"VELMOR_IE_SERVER");
    if (chosen != nullptr && *chosen != L'\0') return windows_path(chosen);
    const char* path = VELMOR_IE_SERVER_PATH;
    return windows_path(std::wstring(path, path + strlen(path)));
}

HMODULE server_module() {
    // The static is initialised on first use only, so the handle, or a null from a failed load,
    // stays for the whole process and is never freed.
    static HMODULE module = LoadLibraryW(server_path().c_str());
    return module;
}

HRESULT call_server_export(const char* name) {
    HMODULE module = server_module();
    if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, name)));
    // A name the server does not export gives E_NOINTERFACE rather than a crash.
    return entry != nullptr ? entry() : E_NOINTERFACE;
}

// A COM add-in that a test names registers itself first, so that the mirror below holds
// its classes too: under Wine its own per-user registration, made later by the server's
// loader, would not be seen.
HRESULT register_com_addin() {
    const wchar_t* chosen = _wgetenv(L"VELMOR_COM_ADDIN");
    if (chosen == nullptr || *chosen == L'\0') return S_OK;
    HMODULE library = LoadLibraryW(windows_path(chosen).c_str());
    if (library == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    auto install = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR)>(
        reinterpret_cast<void*>(GetProcAddress(library, "DllInstall")));
    // The library is freed right after, so its registration must not need it to stay loaded.
    const HRESULT hr = install != nullptr ? install(TRUE, L"user") : E_NOINTERFACE;
    FreeLibrary(library);
    return hr;
}

HRESULT register_server_for_wine() {
    HRESULT hr = call_server_export("DllRegisterServer");
    if (FAILED(hr)) return hr;
    hr = register_com_addin();
    if (FAILED(hr)) return hr;
    return mirror_classes_for_wine();
}

HRESULT mirror_classes_for_wine() {
    HKEY user = nullptr, machine = nullptr;
    // Each step runs only if the one before it succeeded, and the first failing code is returned;
    // ERROR_SUCCESS maps to S_OK.
    LONG result = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, KEY_READ, &user);
    if (result == ERROR_SUCCESS) {
        result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, nullptr, 0,
                                 KEY_ALL_ACCESS, nullptr, &machine, nullptr);
    }
    if (result == ERROR_SUCCESS) result = RegCopyTreeW(user, nullptr, machine);
    if (user != nullptr) RegCloseKey(user);
    if (machine != nullptr) RegCloseKey(machine);
    return HRESULT_FROM_WIN32(static_cast<unsigned long>(result));
}

std::wstring registry_text(HKEY root, const std::wstring& key, const wchar_t* value,
                           bool* exists) {
    *exists = false;
    wchar_t buffer[2048] = {};
    // The byte count keeps one wide character in reserve, and the zeroed buffer keeps the copied
    // text terminated.
    DWORD size = sizeof buffer - sizeof(wchar_t);
    if (RegGetValueW(root, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return std::wstring();
    }
    *exists = true;
    return buffer;
}

bool registry_key_exists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

std::string narrow(const std::wstring& text) {
    // A length of -1 makes the count include the terminator, e.g. 3 for L"ab"; the resize below
    // drops it.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

}  // namespace velmor_test
