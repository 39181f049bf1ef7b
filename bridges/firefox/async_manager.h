#pragma once
// AsyncManager: the one component-wide queue of add-in callbacks that arrived off the main
// thread (or before the site had a listener). Producers on any thread ask for room first (a
// count read without the monitor), then build each callback (pending_callback.h) and only
// link it in under the monitor, up to the queue's bound; a run
// on the main thread, dispatched by the service's 10 ms timer, takes the elements out one at a
// time and calls the page's listener of each element's site without holding the monitor, for
// one slice of time (delivery_limits.h).
// Each element is made once in a list node of its own and moves in and out of the queue by
// splicing, so appending cannot fail once the element is made, and the monitor is never held
// while a text is copied or memory taken.

#include <atomic>

#include "async_manager_interface.h"
#include "nsIRunnable.h"
#include "prmon.h"
#include "nsISupportsImpl.h"

class AsyncManager final : public IAsyncManagerIntf, public nsIRunnable {
public:
    // The one instance: the existing one (no reference added) or a new one with a count of 0.
    static AsyncManager* create();

    NS_IMETHOD QueryInterface(REFNSIID aIID, void** aInstancePtr) override;
    NS_IMETHOD_(nsrefcnt) AddRef() override;
    NS_IMETHOD_(nsrefcnt) Release() override;

    NS_IMETHOD_(bool) HasRoom(size_t bytes) override;
    NS_IMETHOD_(bool) Append(PendingCallback& callback, SiteReference& site) override;

    // nsIRunnable: delivers the queue on the main thread for one slice; always NS_OK.
    NS_IMETHOD Run() override;

private:
    AsyncManager();
    ~AsyncManager();
    AsyncManager(const AsyncManager&) = delete;
    AsyncManager& operator=(const AsyncManager&) = delete;

    bool beginRun();
    // Moves the first element into `element`; notes whether others remain.
    bool takeFirst(SiteEventData& element, bool& more);
    static void deliver(_AddnSiteData& element);

    nsAutoRefCnt mRefCnt;  // plain: main thread only
    static AsyncManager* m_this;
    SiteEventData m_siteData;
    // The elements' bytes, within kDeliveryQueueBytes: changed under the monitor, read by
    // producers without it.
    std::atomic<size_t> m_queuedBytes;
    PRMonitor* m_mutex;
    bool m_delivering;  // the delivery flag: a run is delivering
};
