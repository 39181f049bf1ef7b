#pragma once
// One add-in callback on its way to the main thread's delivery queue. Its producer first
// reckons what the record will count against the queue's bound from its texts' lengths, and
// asks the queue for room, before anything is copied: a callback the queue cannot keep costs
// nothing but that. Only then does it build the record on its own thread, before it takes any
// lock: the record's list node, its texts copied. The queue then only links the node in (a
// splice, no allocation, no copy), so the locks the main thread also takes are never held
// while a text is copied; a record the queue did not keep after all is freed by its producer
// once it holds no lock.

#include <cstddef>
#include <cstdint>
#include <list>

#include "delivery_limits.h"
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

// A text as the add-in hands it over (null: empty), its length counted once.
struct CallbackText {
    CallbackText() = default;
    explicit CallbackText(const char16_t* text);

    const char16_t* units = nullptr;
    size_t length = 0;
};

// A callback as the add-in offers it: its kind and codes, and its texts, which are still the
// caller's. Fields as in _AddnSiteData.
struct CallbackOffer {
    static CallbackOffer event(const CallbackText& name, const CallbackText& who,
                               const CallbackText& data);
    static CallbackOffer status(const char16_t* status);
    static CallbackOffer clearStatus();
    static CallbackOffer error(uint16_t wcode, const char16_t* source, const char16_t* descr,
                               int32_t scode);

    // What its record would count against the queue's bound: the record's list node and its
    // texts' blocks, known from the lengths alone.
    size_t bytes() const {
        return pending_record_bytes(sizeof(_AddnSiteData) + 2 * sizeof(void*), name.length,
                                    who.length, data.length);
    }

    EventType kind;
    CallbackText name;
    CallbackText who;
    CallbackText data;
    uint16_t wcode;
    int32_t scode;
};

class PendingCallback {
public:
    // The offer's record, its texts copied; not made() when memory ran out on the way.
    static PendingCallback build(const CallbackOffer& offer) noexcept;

    bool made() const { return !m_node.empty(); }
    // The one record (made() only).
    _AddnSiteData& record() { return m_node.front(); }
    // Moves the record's node to the end of `queue`.
    void linkTo(SiteEventData& queue) { queue.splice(queue.end(), m_node); }

private:
    SiteEventData m_node;
};
