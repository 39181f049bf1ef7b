#pragma once
// The main-thread delivery queue as the sites see it. It has no interface identifier: the
// sites reach it only through the component's delivery-queue slot (delivery_queue_slot.h).

#include "nsISupports.h"
#include "pending_callback.h"

// How a pending callback comes by its reference to its site. The queue asks only once nothing
// can fail any more, so a callback that could not be queued never held its site: dropping it
// on the producer's thread can never be what lets the site go.
class SiteReference {
public:
    // A new reference, or null when the site is going away and takes no more callbacks.
    virtual IAddInSitePtr take() = 0;

protected:
    ~SiteReference() {}
};

class IAsyncManagerIntf : public nsISupports {
public:
    // Whether a record of `bytes` would fit beside what the queue holds now (any thread). Read
    // from a count kept beside the queue, so it never waits on its lock; a record that found
    // room may still be refused by Append, when others took it meanwhile.
    NS_IMETHOD_(bool) HasRoom(size_t bytes) = 0;
    // Links a callback that its producer built beforehand to the end of the queue, with a new
    // reference to the site (any thread). Nothing is allocated or copied here. False when it
    // was not kept (the queue is full, or the site is going away): the callback then stays
    // with the caller, who frees it once it holds no lock.
    NS_IMETHOD_(bool) Append(PendingCallback& callback, SiteReference& site) = 0;

protected:
    ~IAsyncManagerIntf() {}
};
