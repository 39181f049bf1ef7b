#include "pending_callback.h"

#include <string>

#include "delivery_limits.h"
#include "native_boundary.h"

namespace {
// Copies `from` into the record's empty string; false when memory ran out on the way (the
// string functions report that only by what they leave).
bool copy_text(nsString& to, const nsAString& from) {
    if (from.IsEmpty()) return true;
    to.Assign(from);
    return to.Length() == from.Length();
}

bool copy_text(nsString& to, const char16_t* from) {
    if (from == nullptr || *from == 0) return true;
    to.Assign(from);
    return to.Length() == std::char_traits<char16_t>::length(from);
}

// The record's list node and its texts.
size_t record_bytes(const _AddnSiteData& record) {
    return pending_record_bytes(sizeof(_AddnSiteData) + 2 * sizeof(void*), record.name.Length(),
                                record.who.Length(), record.extEvntData.Length());
}
}  // namespace

template <class Fill>
PendingCallback PendingCallback::build(EventType kind, Fill fill) noexcept {
    PendingCallback callback;
    const bool made = native_boundary::guarded(false, [&] {
        callback.m_node.emplace_back();
        _AddnSiteData& record = callback.record();
        record.event = kind;
        record.wcode = 0;
        record.scode = 0;
        if (!fill(record)) return false;
        record.bytes = record_bytes(record);
        return true;
    });
    if (!made) callback.m_node.clear();
    return callback;
}

PendingCallback PendingCallback::event(const nsAString& name, const nsAString& who,
                                       const nsAString& data) noexcept {
    return build(eEvent, [&](_AddnSiteData& record) {
        return copy_text(record.name, name) && copy_text(record.who, who) &&
               copy_text(record.extEvntData, data);
    });
}

PendingCallback PendingCallback::status(const char16_t* status) noexcept {
    return build(eStatus, [&](_AddnSiteData& record) { return copy_text(record.name, status); });
}

PendingCallback PendingCallback::clearStatus() noexcept {
    return build(eClearStatus, [](_AddnSiteData&) { return true; });
}

PendingCallback PendingCallback::error(uint16_t wcode, const char16_t* source,
                                       const char16_t* descr, int32_t scode) noexcept {
    return build(eAddError, [&](_AddnSiteData& record) {
        record.wcode = wcode;
        record.scode = scode;
        return copy_text(record.name, descr) && copy_text(record.who, source);
    });
}
