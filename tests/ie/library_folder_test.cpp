// The server installed in a folder whose name lies outside the ANSI code page, as a compiled
// client: a copy of the server with the stand-in add-in beside it is registered from there
// and loads that add-in, never a library planted where the folder's best-fit ANSI name
// points ("VelmorĀ" reads "VelmorA"; "Velmor／..／..／pub" reads two levels up, into "pub").
// Each case runs as a test program of its own: the server finds its own file by its name
// among the process's modules.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "com_ref.h"
#include "fixed_listener.h"
#include "quillon_ie.h"
#include "server_interfaces.h"
#include "server_setup.h"

namespace {

using velmor_test::create;
using velmor_test::narrow;
using velmor_test::Ref;
using velmor_test::windows_path;

const wchar_t kServer[] = L"VelmorQuillonIE64.dll";
const wchar_t kAddIn[] = L"VelmorPlovikWin64.dll";

std::wstring built(const char* path) {
    return windows_path(std::wstring(path, path + strlen(path)));
}

// A page's listener that keeps the keys the service tells it.
class KeyListener : public velmor_test::FixedListener {
public:
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        ids[0] = std::wcscmp(names[0], L"registerClassName") == 0 ? 1 : 2;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        if (id == 1 && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR) {
            m_keys.push_back(narrow(params->rgvarg[0].bstrVal));
        }
        return S_OK;
    }
    std::vector<std::string> m_keys;
};

// Folders and files made for one case, removed again at its end (deepest first).
class Layout {
public:
    ~Layout() {
        for (auto file = m_files.rbegin(); file != m_files.rend(); ++file) {
            DeleteFileW(file->c_str());
        }
        for (auto folder = m_folders.rbegin(); folder != m_folders.rend(); ++folder) {
            RemoveDirectoryW(folder->c_str());
        }
    }
    bool folder(const std::wstring& path) {
        if (!CreateDirectoryW(path.c_str(), nullptr)) return false;
        m_folders.push_back(path);
        return true;
    }
    bool copy(const std::wstring& from, const std::wstring& to) {
        if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) return false;
        m_files.push_back(to);
        return true;
    }
    void made(const std::wstring& file) { m_files.push_back(file); }

private:
    std::vector<std::wstring> m_folders;
    std::vector<std::wstring> m_files;
};

// The copy's DllRegisterServer, then the per-user classes mirrored for Wine.
HRESULT register_copy(const std::wstring& server) {
    HMODULE module = LoadLibraryW(server.c_str());
    if (module == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
    const HRESULT hr = entry != nullptr ? entry() : E_NOINTERFACE;
    FreeLibrary(module);
    return SUCCEEDED(hr) ? velmor_test::mirror_classes_for_wine() : hr;
}

bool exists(const std::wstring& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Under a fresh root: the server and the stand-in add-in in root\base\`installed`, the
// planted library as the add-in in root\`planted` (where the best-fit name of the first
// points). The page loads the add-in and must hear the stand-in's classes; the planted
// library's trace must not exist.
void expect_own_addin_loaded(const std::wstring& installed, const std::wstring& planted) {
    OleInitialize(nullptr);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root =
        std::wstring(temp) + L"velmor_folder_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring serverFolder = root + L"\\base\\" + installed;
    const std::wstring plantedFolder = root + L"\\" + planted;
    {
        Layout layout;
        ASSERT_TRUE(layout.folder(root) && layout.folder(root + L"\\base") &&
                    layout.folder(serverFolder) && layout.folder(plantedFolder));
        ASSERT_TRUE(layout.copy(built(VELMOR_IE_SERVER_PATH), serverFolder + L"\\" + kServer));
        ASSERT_TRUE(layout.copy(built(VELMOR_IE_STUB_ADDIN), serverFolder + L"\\" + kAddIn));
        ASSERT_TRUE(layout.copy(built(VELMOR_PLANTED_LIBRARY), plantedFolder + L"\\" + kAddIn));
        const std::wstring trace = plantedFolder + L"\\planted.trace";
        layout.made(trace);
        ASSERT_EQ(register_copy(serverFolder + L"\\" + kServer), S_OK);

        KeyListener listener;
        {
            Ref<quillon::IAddInServiceExFull> service;
            ASSERT_EQ(
                create(CLSID_AddInServiceEx, quillon::IID_IAddInServiceExFull, service.putVoid()),
                S_OK);
            EXPECT_NE(GetModuleHandleW((serverFolder + L"\\" + kServer).c_str()), nullptr)
                << "COM created the service from another copy";
            service->init(&listener);
            BSTR name = SysAllocString(L"x");
            BSTR url = SysAllocString(L"");
            EXPECT_EQ(service->loadAddIn(name, url, 2), S_OK);
            SysFreeString(url);
            SysFreeString(name);
        }
        CoFreeUnusedLibraries();
        // The stand-in's two classes, each published under its extension name.
        EXPECT_EQ(listener.m_keys, (std::vector<std::string>{"x.Stub", "x.Stub"}));
        EXPECT_FALSE(exists(trace)) << "the planted library was loaded";
    }
    OleUninitialize();
}

TEST(ServerFolder, ALookAlikeFolderNameLoadsNothingFromTheLookAlike) {
    expect_own_addin_loaded(L"Velmor\u0100", L"base\\VelmorA");
}

TEST(ServerFolder, SeparatorsInTheFolderNameLoadNothingFromWhereTheyPoint) {
    expect_own_addin_loaded(L"Velmor\uFF0F..\uFF0F..\uFF0Fpub", L"pub");
}

}  // namespace
