#pragma once
// The native adapter's message boxes on Windows (Alert and Confirm of the add-in): a modal box
// owned by the foreground window, with the text and no caption. Tests put an answerer in
// place of the box, as nobody can click one without a display.

#include "host_types.h"

enum MessageBoxKind {
    eMessageBoxOk,     // the OK button (Alert)
    eMessageBoxYesNo   // the Yes and No buttons (Confirm)
};

// What became of a box. A box that could not be shown (no interactive desktop) is no answer:
// the add-in hears of the failure.
enum MessageBoxOutcome {
    eMessageBoxNotShown,
    eMessageBoxAccepted,  // OK, or Yes
    eMessageBoxDeclined   // No
};

// Stands in for the box: answers what MessageBoxW would (IDOK, IDYES, IDNO; 0 for a box that
// could not be shown).
typedef int (*MessageBoxAnswerer)(const UnicodeString& text, MessageBoxKind kind);

// Shows the box (or asks the answerer) and waits for the answer. A null text shows an empty
// box.
MessageBoxOutcome show_message_box(const UnicodeChar* text, MessageBoxKind kind);

// Tests only: null puts the native box back.
void set_message_box_answerer(MessageBoxAnswerer answerer);
