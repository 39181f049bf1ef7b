#pragma once
// What a message's text holds, seen without parsing it: parsing builds about a hundred bytes
// for every value, so a frame of many small values would cost far more than its size before
// anything could refuse it.

#include <cstddef>
#include <string>

#include "js_value.h"

// Whether the text holds more than `most` values (array elements and object members, told by
// the separators and openings outside strings and comments). Reads the text once, up to where
// the reader would fail on a comment; allocates nothing.
bool holds_more_values(const std::string& text, size_t most);

// The members of the text's top-level object that decide how a message is answered ("type",
// "cls_id", "query_id"), found by one pass that reads the member names as the reader does
// (escapes decoded, the last of repeated names counting) and stops where the reader would
// stop at the top level; nested values are skipped by their brackets, unread and unchecked.
// A member holds the reader's value when that is a number, boolean or null, an empty string
// for any other kind: nothing is copied. Null when the text is no object.
JsValue deciding_members(const std::string& text);
