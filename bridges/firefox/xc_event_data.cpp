/*
 * Keeps one event's three texts, moved in once by Init, and hands each to the page through its own
 * getter inside guarded; the object is reference-counted and answers only for ICEventData and
 * nsISupports.
 */
#include "xc_event_data.h"

#include <utility>

#include "entry_guard.h"

NS_IMPL_ADDREF(XCEventData)
NS_IMPL_RELEASE(XCEventData)
NS_INTERFACE_MAP_BEGIN(XCEventData)
    NS_INTERFACE_MAP_ENTRY(ICEventData)
    NS_INTERFACE_MAP_ENTRY(nsISupports)
NS_INTERFACE_MAP_END

void XCEventData::Init(wcstring&& who, wcstring&& what, wcstring&& data) noexcept {
    m_who = std::move(who);
    m_what = std::move(what);
    m_data = std::move(data);
}

NS_IMETHODIMP XCEventData::GetWho(nsAString& who) {
    return guarded([&] {
        // Assign takes the stored length rather than scanning for a terminator, so a zero unit
        // inside the text is copied too.
        who.Assign(m_who.c_str(), static_cast<uint32_t>(m_who.size()));
        return NS_OK;
    });
}

NS_IMETHODIMP XCEventData::GetWhat(nsAString& what) {
    return guarded([&] {
        what.Assign(m_what.c_str(), static_cast<uint32_t>(m_what.size()));
        return NS_OK;
    });
}

NS_IMETHODIMP XCEventData::GetData(nsAString& data) {
    return guarded([&] {
        data.Assign(m_data.c_str(), static_cast<uint32_t>(m_data.size()));
        return NS_OK;
    });
}
