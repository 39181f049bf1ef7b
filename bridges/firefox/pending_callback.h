#pragma once
// One add-in callback on its way to the main thread's delivery queue. Its producer builds it on
// its own thread before it takes any lock: the record's list node, its texts copied, its size
// counted. The queue then only links the node in (a splice, no allocation, no copy), so the
// locks the main thread also takes are never held while a text is copied; a record the queue
// did not keep is freed by its producer once it holds no lock.

#include <cstddef>
#include <cstdint>
#include <list>

#include "nsCOMPtr.h"
#include "nsStringAPI.h"
#include "site_interfaces.h"

// A counted reference to a site's IAddInSiteExt part.
typedef nsCOMPtr<IAddInSiteExt> IAddInSitePtr;

enum EventType { eEvent = 0, eStatus = 1, eClearStatus = 2, eAddError = 3 };

struct _AddnSiteData {
    IAddInSitePtr site;  // taken by the queue when it keeps the record
    EventType event;
    nsString name;
    nsString who;
    uint16_t wcode;
    int32_t scode;
    nsString extEvntData;
    size_t bytes;  // what the record counts against the queue's bound
};

// Records as the queue holds them: each in a node of its own, moved by splicing.
typedef std::list<_AddnSiteData> SiteEventData;

class PendingCallback {
public:
    // Each builds its record; the result is not made() when memory ran out on the way.
    static PendingCallback event(const nsAString& name, const nsAString& who,
                                 const nsAString& data) noexcept;
    static PendingCallback status(const char16_t* status) noexcept;
    static PendingCallback clearStatus() noexcept;
    static PendingCallback error(uint16_t wcode, const char16_t* source, const char16_t* descr,
                                 int32_t scode) noexcept;

    bool made() const { return !m_node.empty(); }
    // The one record (made() only).
    _AddnSiteData& record() { return m_node.front(); }
    // Moves the record's node to the end of `queue`.
    void linkTo(SiteEventData& queue) { queue.splice(queue.end(), m_node); }

private:
    template <class Fill>
    static PendingCallback build(EventType kind, Fill fill) noexcept;

    SiteEventData m_node;
};
