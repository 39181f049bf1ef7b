#include "message_box.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<MessageBoxAnswerer> g_answerer{nullptr};

// Only the buttons the box has count as an answer; anything else (0 when the box could not be
// made, -1 where no desktop takes one) means nobody was asked.
MessageBoxOutcome outcome_of(int answer, MessageBoxKind kind) {
    if (kind == eMessageBoxOk) return answer == IDOK ? eMessageBoxAccepted : eMessageBoxNotShown;
    if (answer == IDYES) return eMessageBoxAccepted;
    return answer == IDNO ? eMessageBoxDeclined : eMessageBoxNotShown;
}

}  // namespace

void set_message_box_answerer(MessageBoxAnswerer answerer) { g_answerer.store(answerer); }

MessageBoxOutcome show_message_box(const UnicodeChar* text, MessageBoxKind kind) {
    const UnicodeString shown = text != nullptr ? UnicodeString(text) : UnicodeString();
    const MessageBoxAnswerer answerer = g_answerer.load();
    if (answerer != nullptr) return outcome_of(answerer(shown, kind), kind);
    const UINT buttons = kind == eMessageBoxYesNo ? MB_YESNO : MB_OK;
    const int answer = ::MessageBoxW(::GetForegroundWindow(),
                                     reinterpret_cast<const wchar_t*>(shown.c_str()), nullptr,
                                     buttons);
    return outcome_of(answer, kind);
}
