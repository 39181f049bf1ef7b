/*
 * Builds, on the producer's own thread, the record for one add-in callback. The CallbackOffer
 * factories set a kind, its codes and the caller's texts with their lengths counted once. build
 * then puts a fresh list node in a PendingCallback, copies each text into it and stores the byte
 * count reckoned from those lengths. A build that did not complete leaves no node, so made() is
 * false and the queue never sees a part-made record.
 */
#include "pending_callback.h"

#include <string>

#include "native_boundary.h"

namespace {
// Copies `from` into the record's empty string; false when memory ran out on the way (the
// string functions report that only by what they leave).
bool copy_text(nsString& to, const CallbackText& from) {
    // An empty or null text leaves the record's string empty and counts as copied.
    if (from.length == 0) return true;
    to.Assign(from.units, static_cast<uint32_t>(from.length));
    // A short copy shows only in the length: five units asked, none kept, gives false.
    return to.Length() == from.length;
}

CallbackOffer offer_of(EventType kind) {
    CallbackOffer offer;
    offer.kind = kind;
    // Zeroed here so only error offers carry codes.
    offer.wcode = 0;
    offer.scode = 0;
    return offer;
}
}  // namespace

// A null text gets length 0, so the length is never counted through null.
CallbackText::CallbackText(const char16_t* text)
    : units(text), length(text == nullptr ? 0 : std::char_traits<char16_t>::length(text)) {}

CallbackOffer CallbackOffer::event(const CallbackText& name, const CallbackText& who,
                                   const CallbackText& data) {
    CallbackOffer offer = offer_of(eEvent);
    offer.name = name;
    offer.who = who;
    offer.data = data;
    return offer;
}

CallbackOffer CallbackOffer::status(const char16_t* status) {
    CallbackOffer offer = offer_of(eStatus);
    offer.name = CallbackText(status);
    return offer;
}

CallbackOffer CallbackOffer::clearStatus() { return offer_of(eClearStatus); }

CallbackOffer CallbackOffer::error(uint16_t wcode, const char16_t* source, const char16_t* descr,
                                   int32_t scode) {
    CallbackOffer offer = offer_of(eAddError);
    // The description goes in name and the source in who, the order deliver hands them to
    // addError.
    offer.name = CallbackText(descr);
    offer.who = CallbackText(source);
    offer.wcode = wcode;
    offer.scode = scode;
    return offer;
}

PendingCallback PendingCallback::build(const CallbackOffer& offer) noexcept {
    PendingCallback callback;
    const bool made = native_boundary::guarded(false, [&] {
        callback.m_node.emplace_back();
        _AddnSiteData& record = callback.record();
        record.event = offer.kind;
        record.wcode = offer.wcode;
        record.scode = offer.scode;
        // The same figure, from the lengths, that the producer asked HasRoom with.
        record.bytes = offer.bytes();
        return copy_text(record.name, offer.name) && copy_text(record.who, offer.who) &&
               copy_text(record.extEvntData, offer.data);
    });
    // Drops a part-built node so made() reports the failure.
    if (!made) callback.m_node.clear();
    return callback;
}
