#include "addin_site.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "adapter_choice.h"
#include "counted_hold.h"
#include "delivery_limits.h"
#include "delivery_queue_slot.h"
#include "entry_guard.h"
#include "environment_locale.h"
#include "firefox_config.h"
#include "log_event.h"
#include "monitor_lock.h"
#include "native_boundary.h"
#include "nsComponentManagerUtils.h"
#include "nsThreadUtils.h"
#include "platform_services.h"
#include "variant_tvariant.h"
#include "xc_event_data.h"

std::atomic<bool> g_newIntrfc{false};

namespace {
const nsresult kReadRefused = NS_ERROR_UNEXPECTED;
// The count while the site comes apart: far from zero, so that a reference taken and given
// back meanwhile (by the add-in's Done calling its host) cannot end it a second time.
const nsrefcnt kDestroying = nsrefcnt(1) << 30;

wcstring getLocaleISO() { return utf16_of(environment_locale()); }

// What a buffered record counts against the buffer's bound.
size_t record_bytes(size_t source, size_t message, size_t data) {
    return pending_record_bytes(sizeof(ExternalEventData) + 2 * sizeof(void*), source, message,
                                data);
}

size_t record_bytes(const ExternalEventData& record) {
    return record_bytes(record.source.size(), record.message.size(), record.data.size());
}

wcstring wcstring_of(const CallbackText& text) {
    return text.length == 0 ? wcstring() : wcstring(text.units, text.length);
}
}  // namespace

AddInSite::AddInSite()
    : mRefCnt(0),
      m_evtBufferLength(1),
      m_bufferedBytes(0),
      m_mutex(PR_NewMonitor()),
      m_type(eAddInvalid),
      m_newInterface(false),
      m_version(static_cast<size_t>(-1)) {}

AddInSite::~AddInSite() {
    // The adapter is disconnected in Release, before the object starts to come apart.
    m_deqEvents.clear();
    PR_DestroyMonitor(m_mutex);
}

// ---- nsISupports

NS_IMETHODIMP AddInSite::QueryInterface(const nsIID& aIID, void** aInstancePtr) {
    if (aInstancePtr == nullptr) return NS_ERROR_NULL_POINTER;
    nsISupports* part = nullptr;
    if (aIID.Equals(NS_GET_IID(IAddInSite))) {
        part = static_cast<IAddInSite*>(this);
    } else if (aIID.Equals(NS_GET_IID(IAddInSiteExt))) {
        part = static_cast<IAddInSiteExt*>(this);
    } else if (aIID.Equals(NS_GET_IID(IInnerListener))) {
        part = static_cast<IInnerListener*>(this);
    } else if (aIID.Equals(NS_GET_IID(nsISupports))) {
        part = static_cast<IAddInSite*>(this);
    }
    *aInstancePtr = part;
    if (part == nullptr) return NS_ERROR_NO_INTERFACE;
    part->AddRef();
    return NS_OK;
}

NS_IMETHODIMP_(nsrefcnt) AddInSite::AddRef() { return ++mRefCnt; }

NS_IMETHODIMP_(nsrefcnt) AddInSite::Release() {
    const nsrefcnt count = --mRefCnt;
    if (count != 0) return count;
    mRefCnt = kDestroying;
    // Disconnecting stops the add-in's threads; a callback they deliver meanwhile finds the
    // site whole but takes no new reference (tryReference), so nothing revives it. A finish
    // that a frame of the add-in defers runs after the site is gone: it is cut off first.
    if (m_adapt) {
        m_adapt->Disconnect();
        m_adapt->Initialize(nullptr);
    }
    delete this;
    return 0;
}

nsCOMPtr<IAddInSiteExt> AddInSite::tryReference() {
    nsrefcnt count = mRefCnt.load();
    while (count != 0 && count < kDestroying) {
        if (mRefCnt.compare_exchange_weak(count, count + 1)) {
            return nsCOMPtr<IAddInSiteExt>(already_AddRefed<IAddInSiteExt>(static_cast<IAddInSiteExt*>(this)));
        }
    }
    return nsCOMPtr<IAddInSiteExt>();
}

bool AddInSite::queue(const CallbackOffer& offer) {
    // The queued callback's reference to this site, which the queue takes only once the
    // callback is sure to stay: one that is not kept never held the site, so it cannot be what
    // lets the site go on the add-in's thread.
    class Reference final : public SiteReference {
    public:
        explicit Reference(AddInSite& site) : m_site(site) {}
        IAddInSitePtr take() override { return m_site.tryReference(); }

    private:
        AddInSite& m_site;
    } reference(*this);
    // Whether the queue can keep the record is seen from its texts' lengths before anything is
    // copied: one larger than the bound at once, one that cannot fit beside what waits now
    // from the queue's count.
    const size_t bytes = offer.bytes();
    if (bytes > kDeliveryQueueBytes) return false;
    bool room = false;
    g_asyncMng.post([&](IAsyncManagerIntf& queue) { room = queue.HasRoom(bytes); });
    if (!room) return false;
    PendingCallback callback = PendingCallback::build(offer);
    if (!callback.made()) return false;
    bool kept = false;
    g_asyncMng.post([&](IAsyncManagerIntf& queue) { kept = queue.Append(callback, reference); });
    return kept;
}

nsCOMPtr<ICListener> AddInSite::directListener() {
    if (!NS_IsMainThread()) return nullptr;
    return m_siteEx;
}

// ---- reflection and calls: the adapter's

// Every method that calls into the add-in or the page holds the site from its first line to its
// return (VELMOR_HOLD_SITE): the page may end or let go of this site from a callback the call
// causes. Those of the adapter also hold it (`context` for the rest of the method).
#define VELMOR_HOLD_SITE const CountedHold<AddInSite> hold(this)
#define VELMOR_NEED_CONTEXT(failure) \
    VELMOR_HOLD_SITE;                 \
    if (!m_context) return failure;   \
    const nsCOMPtr<IContextExt> context = m_context

NS_IMETHODIMP AddInSite::GetNProps(int32_t* _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return context->GetNProps(_retval);
}
NS_IMETHODIMP AddInSite::GetPropName(int32_t propPos, int32_t alias, char16_t** _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return context->GetPropName(propPos, alias, _retval);
}
NS_IMETHODIMP AddInSite::IsPropReadable(int32_t propPos, bool* _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return context->IsPropReadable(propPos, _retval);
}
NS_IMETHODIMP AddInSite::IsPropWritable(int32_t propPos, bool* _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return context->IsPropWritable(propPos, _retval);
}
NS_IMETHODIMP_(int32_t) AddInSite::FindProp(const char16_t* pszPropName) {
    VELMOR_NEED_CONTEXT(-1);
    return context->FindProp(pszPropName);
}
NS_IMETHODIMP AddInSite::GetNMethods(int32_t* _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return context->GetNMethods(_retval);
}
NS_IMETHODIMP AddInSite::GetMethodName(int32_t nMethodPos, int32_t alias, char16_t** _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return context->GetMethodName(nMethodPos, alias, _retval);
}
NS_IMETHODIMP AddInSite::GetNParams(int32_t nMethodPos, int32_t* _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return context->GetNParams(nMethodPos, _retval);
}
NS_IMETHODIMP_(bool) AddInSite::IsParamIn(int32_t nMethodPos, int32_t nParamPos) {
    VELMOR_NEED_CONTEXT(false);
    return context->IsParamIn(nMethodPos, nParamPos);
}
NS_IMETHODIMP_(bool) AddInSite::IsParamOut(int32_t nMethodPos, int32_t nParamPos) {
    VELMOR_NEED_CONTEXT(false);
    return context->IsParamOut(nMethodPos, nParamPos);
}
NS_IMETHODIMP_(bool) AddInSite::GetParamDefValue(int32_t nMethodPos, int32_t nParamPos, nsIVariant** pDefVal) {
    VELMOR_NEED_CONTEXT(false);
    return native_boundary::guarded(false, [&] {
        return context->GetParamDefValue(nMethodPos, nParamPos, pDefVal);
    });
}
NS_IMETHODIMP_(bool) AddInSite::HasRetVal(int32_t nMethodPos) {
    VELMOR_NEED_CONTEXT(false);
    return context->HasRetVal(nMethodPos);
}
NS_IMETHODIMP_(int32_t) AddInSite::FindMethod(const char16_t* pszMethodName) {
    VELMOR_NEED_CONTEXT(-1);
    return context->FindMethod(pszMethodName);
}
NS_IMETHODIMP_(nsIVariant*) AddInSite::GetIContextDef() { return nullptr; }
NS_IMETHODIMP AddInSite::GetPropVal(int32_t propPos, nsIVariant** value, bool* _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return guarded([&] { return context->GetPropVal(propPos, value, _retval); });
}
NS_IMETHODIMP AddInSite::SetPropVal(int32_t nPropPos, nsIVariant* value, bool* _retval) {
    VELMOR_NEED_CONTEXT(NS_ERROR_NOT_INITIALIZED);
    return guarded([&] { return context->SetPropVal(nPropPos, value, _retval); });
}

// As above; the name is looked up in the add-in first, which may call out too.
NS_IMETHODIMP AddInSite::Call(const char16_t* name, nsIVariant* params, nsIVariant** _retval) {
    VELMOR_HOLD_SITE;
    if (FindMethod(name) == -1) return NS_ERROR_INVALID_ARG;
    nsCOMPtr<IContextExt> context = m_context;
    return guarded([&] { return context->Call(name, params, _retval); });
}

NS_IMETHODIMP AddInSite::CallExt(const char16_t* name, nsIVariant* params, nsIVariant** retParams,
                            nsIVariant** _retval) {
    VELMOR_HOLD_SITE;
    if (FindMethod(name) == -1) return NS_ERROR_INVALID_ARG;
    nsCOMPtr<IContextExt> context = m_context;
    return guarded([&] { return context->CallExt(name, params, retParams, _retval); });
}

// ---- IAddInSite / IAddInSiteExt

// The add-in's Init and the calls that follow may call back into the page.
NS_IMETHODIMP_(bool) AddInSite::Initialize(const char16_t* clsid, bool getInfo, AddInComponentType type,
                           const char16_t* filename) {
    VELMOR_HOLD_SITE;
    return native_boundary::guarded(false, [&] { return connect(clsid, getInfo, type, filename); });
}

bool AddInSite::connect(const char16_t* clsid, bool getInfo, AddInComponentType type,
                        const char16_t* filename) {
    m_type = type;
    AdapterChoice choice;
    if (!adapter_for_kind(type, choice)) return false;
    nsCOMPtr<nsISupports> adapter = do_CreateInstance(choice.contractId);
    m_adapt = do_QueryInterface(adapter.get());
    if (!m_adapt) return false;

    const bool ok = m_adapt->Initialize(static_cast<IInnerListener*>(this));
    m_context = do_QueryInterface(adapter.get());
    if (!ok) return false;

    const bool connected = m_adapt->Connect(clsid, choice.withLibrary ? filename : nullptr);
    if (!m_adapt->IsComponentLoaded()) return connected;
    if (m_locale.empty()) m_locale = getLocaleISO();
    m_adapt->SetLocale(m_locale.c_str());
    if (!connected) return false;

    m_version = static_cast<size_t>(-1);
    if (getInfo) m_version = static_cast<size_t>(static_cast<long>(m_adapt->GetInfo()));
    m_adapt->RegisterExtensionAs(m_contextName);
    return true;
}

NS_IMETHODIMP AddInSite::GetName(nsAString& name) {
    return guarded([&] {
        name.Assign(m_contextName);
        return NS_OK;
    });
}

NS_IMETHODIMP AddInSite::GetObject(nsISupports**) { return NS_ERROR_NOT_IMPLEMENTED; }

NS_IMETHODIMP_(uint32_t) AddInSite::GetVersion() { return static_cast<uint32_t>(m_version); }

NS_IMETHODIMP_(nsID) AddInSite::GetClsId() {
    if (m_adapt) return m_adapt->GetCLSID();
    nsID none;
    std::memset(&none, 0, sizeof none);
    return none;
}

// Asking the page's object for its interface is a call into the page.
NS_IMETHODIMP AddInSite::SetSiteEx(ICListener* site) {
    VELMOR_HOLD_SITE;
    m_siteEx = do_QueryInterface(site);
    return NS_OK;
}

NS_IMETHODIMP_(ICListener*) AddInSite::GetSiteEx() { return m_siteEx.get(); }

NS_IMETHODIMP_(void) AddInSite::SetSiteEx2(ICListenerEx* site) {
    VELMOR_HOLD_SITE;
    m_ExtListener = do_QueryInterface(site);
    if (m_ExtListener) m_newInterface = true;
    g_newIntrfc = m_newInterface;
    // The same page object is also this site's ICListener, when it is one.
    m_siteEx = do_QueryInterface(site);
}

NS_IMETHODIMP AddInSite::GetPropertyValue(const char16_t* name, nsIVariant** value) {
    VELMOR_HOLD_SITE;
    const int32_t index = FindProp(name);
    if (index == -1) return NS_ERROR_INVALID_ARG;
    bool ok = false;  // stays false when the read throws
    nsCOMPtr<IContextExt> context = m_context;
    native_boundary::guarded([&] { context->GetPropVal(index, value, &ok); });
    return ok ? NS_OK : NS_ERROR_FAILURE;
}

NS_IMETHODIMP AddInSite::SetPropertyValue(const char16_t* name, nsIVariant* value) {
    VELMOR_HOLD_SITE;
    const int32_t index = FindProp(name);
    if (index == -1) return NS_ERROR_INVALID_ARG;
    bool ok = false;
    nsCOMPtr<IContextExt> context = m_context;
    return guarded([&] { return context->SetPropVal(index, value, &ok); });
}

NS_IMETHODIMP AddInSite::SetLocale(const char16_t* locale) {
    return guarded([&] {
        m_locale = wcstring_of(locale);
        return NS_OK;
    });
}

// The add-in's threads take the buffer's lock to add events, so the answer is made with the
// lock free; under it the oldest record only leaves the buffer, once the answer stands, and its
// texts then move into the answer, uncopied.
NS_IMETHODIMP AddInSite::GetEventData(ICEventData** event) {
    if (event == nullptr) return NS_ERROR_NULL_POINTER;
    *event = nullptr;
    {
        MonitorLock lock(m_mutex);
        if (m_deqEvents.empty()) return NS_OK;
    }
    return guarded([&] {
        nsCOMPtr<XCEventData> data = nsCOMPtr<XCEventData>(new XCEventData());
        nsCOMPtr<ICEventData> answer;
        const nsresult rv =
            data->QueryInterface(NS_GET_IID(ICEventData), getter_AddRefs(answer));
        if (NS_FAILED(rv)) return rv;
        EVENTDEQ taken;
        {
            MonitorLock lock(m_mutex);
            if (m_deqEvents.empty()) return NS_OK;  // emptied meanwhile: nothing to hand out
            takeOldest(taken);
        }
        ExternalEventData& oldest = taken.front();
        data->Init(std::move(oldest.source), std::move(oldest.message), std::move(oldest.data));
        *event = answer.forget().take();
        return NS_OK;
    });
}

// The add-in's Done may call back into the page.
NS_IMETHODIMP AddInSite::Done() {
    VELMOR_HOLD_SITE;
    if (m_adapt) m_adapt->Disconnect();
    return NS_OK;
}

#undef VELMOR_NEED_CONTEXT
#undef VELMOR_HOLD_SITE

// ---- IInnerListener: the event buffer (any thread)

// Records leave the buffer under its lock but are freed after it, and enter it built
// beforehand: the main thread takes the same lock to read the buffer.
NS_IMETHODIMP_(bool) AddInSite::SetEventBufferDepth(int32_t len) {
    const size_t depth = static_cast<size_t>(static_cast<long>(len));
    m_evtBufferLength = depth;
    EVENTDEQ dropped;
    MonitorLock lock(m_mutex);
    while (m_deqEvents.size() > depth) {
        m_bufferedBytes -= record_bytes(m_deqEvents.back());
        dropped.splice(dropped.begin(), m_deqEvents, std::prev(m_deqEvents.end()));
    }
    return true;
}

NS_IMETHODIMP_(int32_t) AddInSite::GetEventBufferDepth() { return static_cast<int32_t>(m_evtBufferLength.load()); }

NS_IMETHODIMP_(void) AddInSite::CleanEventBuffer() {
    EVENTDEQ dropped;
    MonitorLock lock(m_mutex);
    dropped.swap(m_deqEvents);
    m_bufferedBytes = 0;
}

void AddInSite::takeOldest(EVENTDEQ& taken) {
    m_bufferedBytes -= record_bytes(m_deqEvents.front());
    taken.splice(taken.end(), m_deqEvents, m_deqEvents.begin());
}

bool AddInSite::bufferHasRoom(size_t bytes) const {
    return m_deqEvents.size() < m_evtBufferLength.load() &&
           bytes <= kEventBufferBytes - m_bufferedBytes;
}

// Every external event is also kept here, in arrival order, while the buffer holds fewer
// records than its depth and stays within its bound whatever the depth; the page takes them
// oldest first through GetEventData. The buffer is a side road: an event it cannot keep (out of
// room or out of memory) still goes to the page. A full buffer is seen before anything is
// copied; otherwise the record is made with no lock held and linked in, or freed, after.
void AddInSite::bufferEvent(const CallbackText& who, const CallbackText& what,
                            const CallbackText& data) {
    native_boundary::guarded([&] {
        const size_t bytes = record_bytes(who.length, what.length, data.length);
        {
            MonitorLock lock(m_mutex);
            if (!bufferHasRoom(bytes)) return;
        }
        EVENTDEQ made;
        made.push_back(
            ExternalEventData{wcstring_of(who), wcstring_of(what), wcstring_of(data)});
        MonitorLock lock(m_mutex);
        if (!bufferHasRoom(bytes)) return;
        m_deqEvents.splice(m_deqEvents.end(), made);
        m_bufferedBytes += bytes;
    });
}

// ---- IInnerListener: callbacks for the page

NS_IMETHODIMP_(bool) AddInSite::ExternalEvent(const char16_t* who, const char16_t* what, const char16_t* data) {
    return native_boundary::guarded(false, [&] { return passEvent(who, what, data); });
}

bool AddInSite::passEvent(const char16_t* who, const char16_t* what, const char16_t* data) {
    // Counted once, for the buffer and the queue alike.
    const CallbackText source(who), message(what), text(data);
    bufferEvent(source, message, text);
    if (nsCOMPtr<ICListener> listener = directListener()) {
        log_event("ExternalEvent: proccess event %S\n", data);
        listener->externalEvent(who, what, data);
        return true;
    }
    log_event("ExternalEvent: get event %S\n", data);
    log_event("SetSiteEventData: before put %s\n", data);
    const bool kept = queue(CallbackOffer::event(source, message, text));
    log_event("SetSiteEventData: after put %s\n", data);
    return kept;
}

// Each callback below is built, when the queue has room for it, before it is queued, and one
// not kept is freed after: the queue's locks are held only to link it in.
NS_IMETHODIMP_(bool) AddInSite::AddError(uint16_t wcode, const char16_t* source, const char16_t* descr,
                         int32_t scode) {
    if (nsCOMPtr<ICListener> listener = directListener()) {
        bool answer = false;
        listener->addError(wcode, source, descr, scode, &answer);
        return true;
    }
    native_boundary::guarded([&] { queue(CallbackOffer::error(wcode, source, descr, scode)); });
    return false;
}

NS_IMETHODIMP_(bool) AddInSite::SetStatusLine(const char16_t* status) {
    if (nsCOMPtr<ICListener> listener = directListener()) {
        return listener->setStatusLine(status) == NS_OK;
    }
    native_boundary::guarded([&] { queue(CallbackOffer::status(status)); });
    return false;
}

NS_IMETHODIMP_(void) AddInSite::ResetStatusLine() {
    if (nsCOMPtr<ICListener> listener = directListener()) {
        listener->resetStatusLine();
        return;
    }
    native_boundary::guarded([&] { queue(CallbackOffer::clearStatus()); });
}

NS_IMETHODIMP_(bool) AddInSite::Read(const char16_t* name, nsIVariant** value, int32_t* error,
                     nsAString& errDescriptor) {
    nsCOMPtr<ICListener> listener = directListener();
    if (listener == nullptr) {
        if (error != nullptr) *error = static_cast<int32_t>(kReadRefused);
        return false;
    }
    // No lock around the page's answer: the add-in's threads need the monitor for the event
    // buffer, and the answer may end the site, which waits for their calls.
    return listener->readValue(name, error, errDescriptor, value) == NS_OK;
}

NS_IMETHODIMP_(bool) AddInSite::Write(const char16_t* name, nsIVariant* value) {
    nsCOMPtr<ICListener> listener = directListener();
    if (listener == nullptr) return false;
    bool answer = false;
    listener->writeValue(name, value, &answer);  // no lock, as Read
    return answer;
}

NS_IMETHODIMP_(bool) AddInSite::RegisterProfileAs(const char16_t* name) {
    nsCOMPtr<ICListener> listener = directListener();
    if (listener == nullptr) return false;
    bool answer = false;
    listener->registerProfileAs(name, &answer);
    return answer;
}

// ---- IInnerListener: message boxes and platform information, through the extended listener

// The page's objects and the platform's dialogs belong to the main thread: from another
// thread these callbacks are refused like a missing extended listener.
bool AddInSite::extendedListenerAtHand() {
    return NS_IsMainThread() && m_newInterface && m_ExtListener;
}

nsCOMPtr<ICListenerEx> AddInSite::extendedListener() {
    if (!extendedListenerAtHand()) return nullptr;
    return m_ExtListener;
}

bool AddInSite::showPrompt(const char16_t* text, bool confirm, bool* answer) {
    nsCOMPtr<nsIPromptService> prompts = prompt_service();
    nsCOMPtr<nsIWindowWatcher> watcher = window_watcher();
    if (!prompts || !watcher) return false;
    nsCOMPtr<nsIDOMWindow> window;
    watcher->GetActiveWindow(getter_AddRefs(window));  // no active window is fine: the prompt has no parent
    const nsresult rv = confirm ? prompts->Confirm(window.get(), nullptr, text, answer)
                                : prompts->Alert(window.get(), nullptr, text);
    return rv == NS_OK;
}

NS_IMETHODIMP_(bool) AddInSite::AlertCB(const char16_t* text) {
    if (!extendedListenerAtHand()) return false;
    return native_boundary::guarded(false, [&] { return showPrompt(text, false, nullptr); });
}

NS_IMETHODIMP_(bool) AddInSite::ConfirmCB(const char16_t* text, nsIVariant** retVal) {
    return native_boundary::guarded(false, [&] { return askConfirmation(text, retVal); });
}

bool AddInSite::askConfirmation(const char16_t* text, nsIVariant** retVal) {
    if (!extendedListenerAtHand()) return false;
    bool answer = false;
    if (!showPrompt(text, true, &answer)) return false;
    if (retVal != nullptr) {
        nsCOMPtr<nsIWritableVariant> variant;
        if (createJSVariant(getter_AddRefs(variant))) {
            variant->SetAsBool(answer);
            *retVal = variant.forget().take();
        }
    }
    return true;
}

NS_IMETHODIMP_(bool) AddInSite::GetUserAgentCB(nsAString& text) {
    nsCOMPtr<ICListenerEx> listener = extendedListener();
    if (!listener) return false;
    try {
        return NS_SUCCEEDED(listener->getUserAgent(text));
    } catch (...) {
        return false;
    }
}

NS_IMETHODIMP_(bool) AddInSite::GetVersionCB(nsAString& text) {
    nsCOMPtr<ICListenerEx> listener = extendedListener();
    if (!listener) return false;
    try {
        return NS_SUCCEEDED(listener->getVersion(text));
    } catch (...) {
        return false;
    }
}

NS_IMETHODIMP_(bool) AddInSite::CreateObjectCB(const char16_t* name, nsIVariant** value) {
    nsCOMPtr<ICListenerEx> listener = extendedListener();
    if (!listener) return false;
    try {
        return NS_SUCCEEDED(listener->createObject(name, value));
    } catch (...) {
        return false;
    }
}
