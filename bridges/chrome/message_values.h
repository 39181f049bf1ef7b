#pragma once
// What a message's text holds, seen without parsing it: parsing builds about a hundred bytes
// for every value, so a frame of many small values would cost far more than its size before
// anything could refuse it.

#include <cstddef>
#include <string>

#include "js_value.h"

// Whether the text holds more than `most` values (array elements and object members, told by
// the separators and openings outside strings). Reads the text once; allocates nothing.
bool holds_more_values(const std::string& text, size_t most);

// The members of the text's top-level object whose values are no array or object, parsed on
// their own (the rest is skipped unread): enough to answer a message too large to use. Null
// when the text is no object.
JsValue top_level_scalars(const std::string& text);
