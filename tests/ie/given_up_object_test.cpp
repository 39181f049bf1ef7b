// An object that its library keeps, as a compiled client of a copy of the server with the
// stand-in add-in built without DestroyObject beside it: the object's thread goes on calling
// its host, the server's code, after the page let go of everything; the server says it cannot
// unload, and when COM is asked to free unused libraries the process lives on.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "com_ref.h"
#include "fixed_listener.h"
#include "quillon_ie.h"
#include "server_interfaces.h"
#include "server_setup.h"

namespace {

using velmor_test::create;
using velmor_test::Ref;

// The add-in beside the server copy under test.
std::wstring own_addin() {
    const std::wstring server = velmor_test::server_path();
    return server.substr(0, server.find_last_of(L"\\/") + 1) + L"VelmorPlovikWin64.dll";
}

// A page's listener that answers every name and ignores every call.
class QuietListener : public velmor_test::FixedListener {
public:
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) ids[i] = 1;
        return S_OK;
    }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        return S_OK;
    }
};

// The stand-in's method `method` by name, without parameters: whether it answered true.
bool called_true(IAddInSite* site, const wchar_t* method) {
    BSTR name = SysAllocString(method);
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = site->call(name, nullptr, &result);
    const bool answered = SUCCEEDED(hr) && result.vt == VT_BOOL && result.boolVal != 0;
    VariantClear(&result);
    SysFreeString(name);
    return answered;
}

template <class F>
F addin_export(const char* name) {
    HMODULE addin = GetModuleHandleW(own_addin().c_str());
    return addin != nullptr
               ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(addin, name)))
               : nullptr;
}

TEST(GivenUpObject, KeepsTheServerLoadedWhileItsThreadCallsIt) {
    QuietListener listener;
    {
        Ref<IAddInSite> site;
        ASSERT_EQ(create(CLSID_AddInSite, IID_IAddInSite, site.putVoid()), S_OK);
        Ref<quillon::ISiteEx> ex;
        ASSERT_EQ(site->QueryInterface(quillon::IID_ISiteEx, ex.putVoid()), S_OK);
        ASSERT_EQ(ex->setListener(&listener), S_OK);
        const std::wstring file = own_addin();
        BSTR clsid = SysAllocString(L"Stub");
        BSTR path = SysAllocStringLen(file.data(), static_cast<UINT>(file.size()));
        ASSERT_EQ(site->initialize(clsid, 1, 2, path), S_OK);
        SysFreeString(path);
        SysFreeString(clsid);
        ASSERT_TRUE(called_true(site.get(), L"Stream"));
        ASSERT_TRUE(called_true(site.get(), L"AwaitStream")) << "waiting for the object's thread";
        EXPECT_EQ(site->done(), S_OK);  // no DestroyObject: the object is only given up
    }
    EXPECT_EQ(velmor_test::call_server_export("DllCanUnloadNow"), S_FALSE)
        << "the given-up object's thread still calls the server's code";

    // The program's own hold on the server goes, so COM's is the last: a server that agreed
    // to unload would now be gone under the object's thread.
    FreeLibrary(velmor_test::server_module());
    CoFreeUnusedLibraries();
    auto awaitStream = addin_export<int (*)()>("stub_await_stream");
    auto stopStreams = addin_export<int (*)()>("stub_stop_streams");
    ASSERT_NE(awaitStream, nullptr);
    ASSERT_NE(stopStreams, nullptr);
    EXPECT_EQ(awaitStream(), 1) << "waiting for the object's thread after the unused were freed";
    EXPECT_EQ(stopStreams(), 1) << "waiting for the object's thread to stop";
}

}  // namespace
