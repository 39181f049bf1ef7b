/*
 * Lets a site drive a native add-in and lets that add-in call back into the site. The page's calls
 * (setSite, load, getPropVal, setPropVal, call, done) reach the component held by m_addIn, with
 * each VARIANT converted to and from tVariant records whose buffers come from this object's own
 * malloc/free memory manager. The add-in's calls come back through the host interfaces and forward
 * to m_listener, the site's uncounted IInnerListener, or to its ISiteEx for boxes and platform
 * information. load must open the library and connect before any component call succeeds, and
 * setSite(nullptr) cuts the relay before the listener is dropped.
 */
#include "adapter_native.h"

#include <cstdlib>

#include "bstr_holder.h"
#include "com_boundary.h"
#include "counted_hold.h"
#include "interface_holder.h"
#include "module_state.h"
#include "native_boundary.h"
#include "page_thread_later.h"
#include "parameter_records.h"
#include "server_text.h"
#include "uncounted_listener.h"
#include "variant_conv.h"

namespace {

// A null text gives a null BSTR. The listener calls below hand the new BSTR over without freeing
// it, while Confirm and Alert free theirs after the box.
BSTR bstr_of(const uint16_t* text) {
    return text != nullptr ? SysAllocString(reinterpret_cast<const OLECHAR*>(text)) : nullptr;
}

// The pointer is valid only while the string is alive and unchanged, so m_platform's fields must
// be set again whenever m_versionText or m_userAgentText is reassigned.
const uint16_t* units(const std::u16string& text) {
    return reinterpret_cast<const uint16_t*>(text.c_str());
}

// A null text gives an empty string; otherwise the text is copied up to its terminator.
std::u16string text_of(const OLECHAR* text) {
    return text != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(text))
                           : std::u16string();
}

// Element i of a one-dimensional array, or false when there is none.
bool array_element(SAFEARRAY* array, long i, VARIANT* value) {
    // The lower bound is added so that i counts from zero whatever the array's bounds are: with
    // bounds 1..3, i = 0 reads element 1.
    long lower = 0;
    SafeArrayGetLBound(array, 1, &lower);
    long index = lower + i;
    return SUCCEEDED(SafeArrayGetElement(array, &index, value));
}

long array_count(const VARIANT* params) {
    if (params == nullptr || (params->vt & VT_ARRAY) == 0 || params->parray == nullptr ||
        SafeArrayGetDim(params->parray) != 1) {
        return 0;
    }
    // The upper bound starts at -1 so that if neither bound is read the count comes out as 0 -
    // (-1) - 1 = 0. Bounds 1..3 give 3 - 1 + 1 = 3.
    long lower = 0, upper = -1;
    SafeArrayGetLBound(params->parray, 1, &lower);
    SafeArrayGetUBound(params->parray, 1, &upper);
    return upper - lower + 1;
}

// The value of a record that the call's records still own: the conversion reads a copy, by
// the sizes of the blocks `sizes` handed out, and leaves the buffers to them.
void value_of(const tVariant& record, VARIANT* value, const SizedAddInMemory& sizes) {
    // Converting a copy leaves the record's own fields untouched, so the records still free the
    // same buffers afterwards.
    tVariant view = record;
    SizedReading reading(sizes);
    tvariant_to_variant(&view, value, &reading);
}

}  // namespace

AdapterNative::AdapterNative(IUnknown* outer)
    : velmor_atl::DispatchImpl<IAdapterNative>(IID_IAdapterNative),
      SizedAddInMemory(std::malloc, std::free),
      velmor_atl::ComObjectRoot(outer),
      // An object given up keeps the server loaded: its relay is the server's code.
      m_addIn(static_cast<NativeAddIn::Owner*>(this), velmor_atl::module_lock) {
    // The platform record starts out pointing at the two empty member texts, so its fields are
    // valid before the page has been asked anything.
    m_platform.AppVersion = units(m_versionText);
    m_platform.UserAgentInformation = units(m_userAgentText);
    m_platform.Application = eAppWebClient;
}

// The site calls done first: destroying the adapter does not unload a live object, nor the
// library that holds one.
AdapterNative::~AdapterNative() = default;

// Only the adapter's own interfaces answer QueryInterface. The host interfaces reach the add-in
// through connect and GetInterface.
void* AdapterNative::findInterface(REFIID iid) {
    if (IsEqualIID(iid, IID_IAdapterNative) || IsEqualIID(iid, IID_IDispatch)) {
        return static_cast<IAdapterNative*>(this);
    }
    if (IsEqualIID(iid, quillon::IID_IContext)) return static_cast<quillon::IContext*>(this);
    if (IsEqualIID(iid, quillon::IID_IAdapterDefBase)) {
        return static_cast<quillon::IAdapterDefBase*>(this);
    }
    return nullptr;
}

// Returns a counted pointer that the caller must Release, or null when there is no listener or the
// site has no ISiteEx.
quillon::ISiteEx* AdapterNative::siteEx() {
    quillon::ISiteEx* site = nullptr;
    if (m_listener == nullptr ||
        FAILED(m_listener->QueryInterface(quillon::IID_ISiteEx, reinterpret_cast<void**>(&site)))) {
        return nullptr;
    }
    return site;
}

// ---- IAdapterDefBase

// The add-in's threads reach the listener only through the relay: once it is cut (waiting for
// their calls under way), the listener may go.
HRESULT AdapterNative::setSite(IUnknown* site) {
    // cutHost runs before the pointer is cleared, so no add-in thread can read the listener as it
    // is dropped. A null site still answers E_FAIL.
    if (site == nullptr) {
        m_addIn.cutHost();
        m_listener = nullptr;
        return E_FAIL;
    }
    quillon::IInnerListener* listener = nullptr;
    const HRESULT hr = site->QueryInterface(quillon::IID_IInnerListener,
                                            reinterpret_cast<void**>(&listener));
    // When the query fails, the earlier listener, if any, stays in place.
    if (SUCCEEDED(hr)) m_listener = uncounted_listener(listener);
    return hr;
}

HRESULT AdapterNative::getInfo(long* version) {
    // The component is checked before the out pointer, so an unloaded add-in answers E_FAIL even
    // when version is null.
    IComponentBase* component = m_addIn.component();
    if (component == nullptr) return E_FAIL;
    if (version == nullptr) return E_POINTER;
    NativeAddIn::CallScope scope(m_addIn);
    *version = component->GetInfo();
    return S_OK;
}

HRESULT AdapterNative::registerExtensionAs(BSTR* name) {
    IComponentBase* component = m_addIn.component();
    if (component == nullptr) return E_FAIL;
    if (name == nullptr) return E_POINTER;
    NativeAddIn::CallScope scope(m_addIn);
    uint16_t* extension = nullptr;
    // A false answer from the add-in gives E_FAIL and leaves name unwritten.
    if (!component->RegisterExtensionAs(&extension)) return E_FAIL;
    // Up to its terminator, and no further than its block.
    *name = extension != nullptr
                ? SysAllocStringLen(reinterpret_cast<const OLECHAR*>(extension),
                                    static_cast<UINT>(
                                        readable_text(this, extension, kUpToTerminator)))
                : nullptr;
    // The add-in allocated the block through this object's IMemoryManager, so the block goes back
    // through the same manager.
    if (extension != nullptr) {
        void* block = extension;
        FreeMemory(&block);
    }
    return S_OK;
}

HRESULT AdapterNative::isLoaded(int* loaded) {
    if (loaded == nullptr) return E_POINTER;
    *loaded = m_addIn.component() != nullptr ? 1 : 0;
    return S_OK;
}

HRESULT AdapterNative::load(BSTR className, BSTR fileName) {
    return com_addin::guarded([&] {
        // A null class name keeps the one from an earlier load, while a null file name fails
        // before anything is opened.
        if (className != nullptr) m_className = text_of(className);
        if (fileName == nullptr) return E_FAIL;
        m_fileName = text_of(fileName);
        // Both wchar_t and char16_t are 16-bit units on Windows, so the stored units are reused as
        // they are to build the UTF-8 path.
        const std::wstring path(reinterpret_cast<const wchar_t*>(m_fileName.data()),
                                m_fileName.size());
        if (!m_addIn.openLibrary(utf8_path(path))) return E_FAIL;
        const NativeAddIn::ConnectResult result =
            m_addIn.connect(units(m_className), static_cast<IAddInDefBaseEx*>(this),
                            static_cast<IMemoryManager*>(this), NativeAddIn::eAnnounceAndObey);
        // Any connect result other than eConnected, including a partial one, is reported as
        // E_FAIL.
        return result == NativeAddIn::eConnected ? S_OK : E_FAIL;
    });
}

// A zero-time timer of the page's thread: its message loop runs it once the add-in's own code
// has returned.
bool AdapterNative::endLater() { return askLater(controllingUnknown()); }

// Finishes only when a finish was deferred earlier; otherwise this does nothing.
void AdapterNative::runLater() { m_addIn.finishIfPending(); }

// The page may let go of the site, and so of this adapter, from a callback of Done or of the
// object's destructor: the adapter stays until the finish has returned.
HRESULT AdapterNative::done() {
    AddRef();
    m_addIn.finish();
    Release();
    return S_OK;
}

HRESULT AdapterNative::getPropPage(IUnknown**) { return E_NOTIMPL; }

HRESULT AdapterNative::getCLSID(CLSID*) { return E_NOTIMPL; }

HRESULT AdapterNative::setLocale(BSTR locale) {
    return com_addin::guarded([&] {
        // Answers S_OK whenever a component is loaded: nothing the add-in reports about the locale
        // is checked.
        IComponentBase* component = m_addIn.component();
        if (component == nullptr) return E_FAIL;
        NativeAddIn::CallScope scope(m_addIn);
        const std::u16string text = text_of(locale);
        component->SetLocale(units(text));
        return S_OK;
    });
}

// ---- IContext

HRESULT AdapterNative::getPropVal(BSTR name, VARIANT* value) {
    // Checks run in a fixed order: no component gives E_FAIL, a null value gives E_POINTER, an
    // unknown name gives DISP_E_MEMBERNOTFOUND, and an unreadable property gives E_FAIL.
    return com_addin::guarded([&] {
        IComponentBase* const component = m_addIn.component();
        if (component == nullptr) return E_FAIL;
        if (value == nullptr) return E_POINTER;
        NativeAddIn::CallScope scope(m_addIn);
        const std::u16string text = text_of(name);
        const long index = component->FindProp(units(text));
        if (index == -1) return DISP_E_MEMBERNOTFOUND;
        if (!component->IsPropReadable(index)) return E_FAIL;
        // One record serves as the out slot, with this object as both of its memory arguments.
        ParameterRecords records(this, this);
        records.reset(1);
        records.lend();
        const bool read = component->GetPropVal(index, &records[0]);
        // The record is converted even when GetPropVal returned false, so value receives whatever
        // the record holds in that case.
        value_of(records[0], value, *this);
        return read ? S_OK : E_FAIL;
    });
}

HRESULT AdapterNative::setPropVal(BSTR name, VARIANT* value) {
    return com_addin::guarded([&] {
        IComponentBase* const component = m_addIn.component();
        if (component == nullptr) return E_FAIL;
        NativeAddIn::CallScope scope(m_addIn);
        const std::u16string text = text_of(name);
        const long index = component->FindProp(units(text));
        if (index == -1) return DISP_E_MEMBERNOTFOUND;
        if (!component->IsPropWritable(index)) return E_FAIL;
        ParameterRecords records(this, this);
        records.reset(1);
        // The page's value is converted into a record whose buffers come from this object's
        // allocator and stay owned by the records.
        variant_to_tvariant(value, &records[0], this);
        records.lend();
        const bool written = component->SetPropVal(index, &records[0]);
        return written ? S_OK : E_FAIL;
    });
}

HRESULT AdapterNative::call(BSTR name, VARIANT* params, VARIANT* result) {
    return com_addin::guarded([&] {
        IComponentBase* const component = m_addIn.component();
        if (component == nullptr) return E_FAIL;
        NativeAddIn::CallScope scope(m_addIn);
        const std::u16string text = text_of(name);
        const long method = component->FindMethod(units(text));
        if (method == -1) return DISP_E_MEMBERNOTFOUND;
        // n is the number of parameters the method declares and k the number the page supplied.
        // With n = 3 and k = 1, parameter 0 comes from the array and parameters 1 and 2 from the
        // method's defaults. A negative n makes no records and skips the loop.
        const long n = component->GetNParams(method);
        const long k = array_count(params);
        ParameterRecords parameters(this, this);
        parameters.reset(static_cast<size_t>(n > 0 ? n : 0));
        for (long i = 0; i < n; ++i) {
            tVariant& parameter = parameters[static_cast<size_t>(i)];
            VARIANT supplied;
            VariantInit(&supplied);
            // The element is read only when i < k, and k > 0 already means that params holds a
            // one-dimensional array.
            if (i < k && array_element(params->parray, i, &supplied)) {
                variant_to_tvariant(&supplied, &parameter, this);
                VariantClear(&supplied);
            } else {
                component->GetParamDefValue(method, i, &parameter);
            }
        }
        // The defaults' blocks go back to the same memory manager as the host's texts.
        parameters.lend();
        bool called = false;
        if (component->HasRetVal(method)) {
            called = component->CallAsFunc(method, &parameters.result(), parameters.data(), n);
            // The result is converted only when the page gave a place for it; the record still
            // owns its buffers.
            if (result != nullptr) value_of(parameters.result(), result, *this);
        } else {
            called = component->CallAsProc(method, parameters.data(), n);
        }
        // The parameters as the call left them, in an array of the supplied size; values the
        // method does not take are handed back as the page gave them.
        if (k > 0 && n > 0) {
            // The new vector is zero-based and has k elements. With n = 2 and k = 4, elements 0
            // and 1 come from the records and elements 2 and 3 are copied from the old array.
            SAFEARRAY* updated = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(k));
            for (long i = 0; updated != nullptr && i < k; ++i) {
                VARIANT value;
                VariantInit(&value);
                if (i < n) {
                    value_of(parameters[static_cast<size_t>(i)], &value, *this);
                } else {
                    array_element(params->parray, i, &value);
                }
                // SafeArrayPutElement stores its own copy, so the local value is cleared right
                // after.
                SafeArrayPutElement(updated, &i, &value);
                VariantClear(&value);
            }
            if (updated != nullptr) {
                // The old array is destroyed only once the new one exists. When creation fails,
                // the page's array stays as it was. With n = 0, nothing is written back.
                SafeArrayDestroy(params->parray);
                params->parray = updated;
            }
        }
        return called ? S_OK : E_FAIL;
    });
}

// ---- IAddInDefBaseEx: called by the add-in (the reader thread's calls straight to the
// site's queue), so each answers its failure rather than let anything thrown reach it
// (native_boundary.h). On the page's thread each holds the site for its call: the page may
// let go of it meanwhile.

bool AdapterNative::AddError(unsigned short wcode, const uint16_t* source, const uint16_t* descr,
                             long scode) {
    // The hold is given whether the call is on the page's thread, which decides if the site is
    // held for the call. Every callback below opens the same way before touching m_listener.
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(false, [&] {
        if (m_listener == nullptr) return false;
        return SUCCEEDED(m_listener->AddError(wcode, bstr_of(source), bstr_of(descr), scode));
    });
}

bool AdapterNative::Read(uint16_t* wszPropName, tVariant* pVal, long* pErrCode, uint16_t**) {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(false, [&] {
        if (m_listener == nullptr) return false;
        VARIANT value;
        VariantInit(&value);
        // The error code goes straight to the add-in's pointer. No description is asked for, so
        // the add-in's description out-parameter is never written.
        const HRESULT hr = m_listener->Read(bstr_of(wszPropName), &value, pErrCode, nullptr);
        // pVal is filled even when the read failed, from whatever the site left in value.
        if (pVal != nullptr) variant_to_tvariant(&value, pVal, this);
        VariantClear(&value);
        return SUCCEEDED(hr);
    });
}

bool AdapterNative::Write(uint16_t* wszPropName, tVariant* pVar) {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(false, [&] {
        if (m_listener == nullptr) return false;
        VARIANT value;
        VariantInit(&value);
        // The converted VARIANT belongs to this call and is cleared after the write; only the
        // name's BSTR is handed over.
        tvariant_to_variant(pVar, &value, this);
        const HRESULT hr = m_listener->Write(bstr_of(wszPropName), &value);
        VariantClear(&value);
        return SUCCEEDED(hr);
    });
}

bool AdapterNative::RegisterProfileAs(uint16_t* wszProfileName) {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(false, [&] {
        if (m_listener == nullptr) return false;
        return SUCCEEDED(m_listener->RegisterProfileAs(bstr_of(wszProfileName)));
    });
}

bool AdapterNative::SetEventBufferDepth(long lDepth) {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(false, [&] {
        if (m_listener == nullptr) return false;
        return SUCCEEDED(m_listener->SetEventBufferDepth(lDepth));
    });
}

long AdapterNative::GetEventBufferDepth() {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(0L, [&] {
        if (m_listener == nullptr) return 0L;
        long depth = 0;
        // The listener's HRESULT is not checked, so a failing read gives 0, the same as having no
        // listener.
        m_listener->GetEventBufferDepth(&depth);
        return depth;
    });
}

bool AdapterNative::ExternalEvent(uint16_t* wszSource, uint16_t* wszMessage, uint16_t* wszData) {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(false, [&] {
        if (m_listener == nullptr) return false;
        return SUCCEEDED(m_listener->ExternalEvent(bstr_of(wszSource), bstr_of(wszMessage),
                                                   bstr_of(wszData)));
    });
}

void AdapterNative::CleanEventBuffer() {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    native_boundary::guarded([&] {
        // The add-in gets no answer either way: a missing listener and a failure both pass unseen.
        if (m_listener != nullptr) m_listener->CleanEventBuffer();
    });
}

bool AdapterNative::SetStatusLine(uint16_t* wszStatusLine) {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded(false, [&] {
        if (m_listener == nullptr) return false;
        return SUCCEEDED(m_listener->SetStatusLine(bstr_of(wszStatusLine)));
    });
}

void AdapterNative::ResetStatusLine() {
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    native_boundary::guarded([&] {
        if (m_listener != nullptr) m_listener->ResetStatusLine();
    });
}

// Only the box and platform interfaces are offered; any other request gives null.
IInterface* AdapterNative::GetInterface(Interfaces iface) {
    if (iface == eIMsgBox) return static_cast<IMsgBoxN*>(this);
    if (iface == eIPlatformInfo) return static_cast<IPlatformInfoN*>(this);
    return nullptr;
}

// ---- IMsgBoxN: the boxes are the page's, asked on its thread alone; from another thread
// they fail without showing anything.

bool AdapterNative::Confirm(const uint16_t* queryText, tVariant* retVal) {
    // The thread is checked before the hold is made, so the hold here takes no thread argument.
    if (!m_addIn.onHostThread()) return false;
    const CountedHold<quillon::IInnerListener> siteHold(m_listener);
    return native_boundary::guarded(false, [&] {
        quillon::ISiteEx* site = siteEx();
        if (site == nullptr) return false;
        BSTR text = bstr_of(queryText);
        VARIANT answer;
        VariantInit(&answer);
        const HRESULT hr = site->queryBox(text, &answer);
        SysFreeString(text);
        site->Release();
        // The answer is converted only on success and when a record was given. The local VARIANT
        // is cleared in every case because the conversion copies into this object's memory.
        if (SUCCEEDED(hr) && retVal != nullptr) variant_to_tvariant(&answer, retVal, this);
        VariantClear(&answer);
        return SUCCEEDED(hr);
    });
}

bool AdapterNative::Alert(const uint16_t* text) {
    if (!m_addIn.onHostThread()) return false;
    const CountedHold<quillon::IInnerListener> siteHold(m_listener);
    return native_boundary::guarded(false, [&] {
        quillon::ISiteEx* site = siteEx();
        if (site == nullptr) return false;
        BSTR message = bstr_of(text);
        const HRESULT hr = site->messageBox(message);
        SysFreeString(message);
        site->Release();
        return SUCCEEDED(hr);
    });
}

// ---- IPlatformInfoN

const AppInfo* AdapterNative::GetPlatformInfo() {
    // This method has no thread check: on any thread it asks the site and rewrites the member
    // texts that the returned record points into.
    const CountedHold<quillon::IInnerListener> siteHold(m_listener, m_addIn.onHostThread());
    return native_boundary::guarded<const AppInfo*>(nullptr, [&]() -> const AppInfo* {
        // Held by owners: copying a text may fail, and nothing the page gave is lost then.
        const com_addin::InterfaceHolder<quillon::ISiteEx> site(siteEx());
        if (!site) return nullptr;
        VARIANT agent;
        VariantInit(&agent);
        const HRESULT agentResult = site->getUserAgent(&agent);
        com_addin::BstrHolder agentText;
        // The type is changed in place. On success the holder takes over the BSTR; otherwise the
        // VARIANT is cleared and the user agent becomes empty.
        if (SUCCEEDED(VariantChangeType(&agent, &agent, 0, VT_BSTR)) && agent.vt == VT_BSTR) {
            agentText.reset(agent.bstrVal);
        } else {
            VariantClear(&agent);
        }
        com_addin::BstrHolder version;
        site->getVersion(version.put());
        // A version the site leaves null becomes an empty text.
        m_versionText = text_of(version.get());
        if (agentText.get() != nullptr) {
            m_userAgentText = text_of(agentText.get());
        } else {
            m_userAgentText.clear();
        }
        // The pointers are set again because reassigning the strings may have moved their buffers.
        m_platform.AppVersion = units(m_versionText);
        m_platform.UserAgentInformation = units(m_userAgentText);
        m_platform.Application = eAppWebClient;
        // A failed user-agent query gives null even though the record has already been updated. A
        // returned pointer refers to the member record, which the next call rewrites.
        return FAILED(agentResult) ? nullptr : &m_platform;
    });
}
