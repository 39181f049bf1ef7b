#include "async_manager.h"

#include <chrono>
#include <utility>

#include "delivery_limits.h"
#include "entry_guard.h"
#include "log_event.h"
#include "monitor_lock.h"
#include "native_boundary.h"

AsyncManager* AsyncManager::m_this = nullptr;

AsyncManager* AsyncManager::create() {
    if (m_this == nullptr) m_this = new AsyncManager();
    return m_this;
}

AsyncManager::AsyncManager()
    : m_queuedBytes(0), m_mutex(PR_NewMonitor()), m_delivering(false) {}

AsyncManager::~AsyncManager() {
    if (m_this == this) m_this = nullptr;
    // What is still queued is released without delivery (on the main thread, where the last
    // reference goes).
    SiteEventData pending;
    {
        MonitorLock lock(m_mutex);
        pending.swap(m_siteData);
    }
    pending.clear();
    PR_DestroyMonitor(m_mutex);
}

NS_IMETHODIMP AsyncManager::QueryInterface(const nsIID& aIID, void** aInstancePtr) {
    if (aInstancePtr == nullptr) return NS_ERROR_NULL_POINTER;
    if (aIID.Equals(NS_GET_IID(nsIRunnable)) || aIID.Equals(NS_GET_IID(nsISupports))) {
        nsIRunnable* runnable = this;
        runnable->AddRef();
        *aInstancePtr = runnable;
        return NS_OK;
    }
    *aInstancePtr = nullptr;
    return NS_ERROR_NO_INTERFACE;
}

NS_IMPL_ADDREF(AsyncManager)
NS_IMPL_RELEASE(AsyncManager)

NS_IMETHODIMP_(bool) AsyncManager::HasRoom(size_t bytes) {
    return bytes <= kDeliveryQueueBytes - m_queuedBytes.load(std::memory_order_relaxed);
}

// Only links: the element and its texts were made by the producer before it came here, and
// the site's reference is taken only once the element is sure to stay.
NS_IMETHODIMP_(bool) AsyncManager::Append(PendingCallback& callback, SiteReference& site) {
    if (!callback.made()) return false;
    _AddnSiteData& element = callback.record();
    MonitorLock lock(m_mutex);
    if (!HasRoom(element.bytes)) return false;
    element.site = site.take();
    if (!element.site) return false;
    m_queuedBytes.fetch_add(element.bytes, std::memory_order_relaxed);
    callback.linkTo(m_siteData);
    return true;
}

bool AsyncManager::takeFirst(SiteEventData& element, bool& more) {
    MonitorLock lock(m_mutex);
    if (m_siteData.empty()) return false;
    m_queuedBytes.fetch_sub(m_siteData.front().bytes, std::memory_order_relaxed);
    element.splice(element.end(), m_siteData, m_siteData.begin());
    more = !m_siteData.empty();
    return true;
}

void AsyncManager::deliver(_AddnSiteData& element) {
    // Held for the call: the listener may give the site another one and so let go of itself.
    nsCOMPtr<ICListener> listener = element.site ? element.site->GetSiteEx() : nullptr;
    if (listener == nullptr) return;  // a site without a listener: dropped
    switch (element.event) {
        case eEvent:
            listener->externalEvent(element.name.get(), element.who.get(),
                                    element.extEvntData.get());
            log_event("Run: proccess event %S\n", element.extEvntData.get());
            break;
        case eStatus: listener->setStatusLine(element.name.get()); break;
        case eClearStatus: listener->resetStatusLine(); break;
        case eAddError: {
            bool answer = false;
            listener->addError(element.wcode, element.who.get(), element.name.get(),
                               element.scode, &answer);
            break;
        }
    }
}

bool AsyncManager::beginRun() {
    MonitorLock lock(m_mutex);
    if (m_siteData.empty() || m_delivering) return false;
    m_delivering = true;
    return true;
}

NS_IMETHODIMP AsyncManager::Run() {
    if (!beginRun()) return NS_OK;
    // A listener may release the last other reference to this queue; it stays whole until
    // the run ends.
    nsCOMPtr<nsIRunnable> self(static_cast<nsIRunnable*>(this));
    const std::chrono::steady_clock::time_point end =
        std::chrono::steady_clock::now() + kDeliverySlice;
    bool more = true;
    while (more) {
        SiteEventData element;
        if (!takeFirst(element, more)) break;
        // the others still go, and delivery goes on
        native_boundary::guarded([&] { deliver(element.front()); });
        // The page's thread is the page's: what remains waits, in order, for the next tick.
        if (std::chrono::steady_clock::now() >= end) break;
    }
    MonitorLock lock(m_mutex);
    m_delivering = false;
    return NS_OK;
}
