#include "message_values.h"

#include "host_names.h"
#include "json_tokens.h"

using namespace json_tokens;

namespace {

bool opens(char c) { return c == '[' || c == '{'; }

const char* const kDecidingNames[] = {kNameType, kNameClsId, kNameQueryId};
const size_t kDecidingCount = sizeof kDecidingNames / sizeof kDecidingNames[0];

int deciding_index(const ShortName& name) {
    for (size_t i = 0; i < kDecidingCount; ++i) {
        if (name.is(kDecidingNames[i])) return static_cast<int>(i);
    }
    return -1;
}

// The last value seen for one deciding name: where its scalar token lies, if it is one.
struct Found {
    enum Kind { eAbsent, eNull, eScalar, eOther } kind = eAbsent;
    size_t begin = 0;
    size_t end = 0;
};

// A number longer than this is not decoded (the reader copies a number's text to decode it):
// it reads as no usable number, and the pass goes on past it.
const size_t kLongestDecodedNumber = 64;

// A scalar token's value as the reader decodes it; false where the reader fails on it.
bool decode_scalar(const std::string& text, size_t begin, size_t end, JsValue& value) {
    return json_read(text.data() + begin, end - begin, value);
}

// Whether the reader may fail to decode the token: a literal or a short plain integer never
// fails.
bool may_fail(const std::string& text, size_t begin, size_t end) {
    if (text[begin] == 't' || text[begin] == 'f' || text[begin] == 'n') return false;
    if (end - begin > 18) return true;
    for (size_t i = begin + 1; i < end; ++i) {
        if (text[i] < '0' || text[i] > '9') return true;
    }
    return false;
}

// Past the number or literal at `pos`, noting it in `found` when it is wanted; npos where the
// reader would stop (the member then holds null).
size_t past_scalar_value(const std::string& text, size_t pos, Found* found) {
    const size_t end = past_scalar(text, pos);
    if (end == npos) return npos;
    if (end - pos > kLongestDecodedNumber) {
        if (found != nullptr) found->kind = Found::eOther;
        return end;
    }
    JsValue ignored;
    if (may_fail(text, pos, end) && !decode_scalar(text, pos, end, ignored)) return npos;
    if (found != nullptr) *found = Found{Found::eScalar, pos, end};
    return end;
}

// Past one member's value at `pos`, noting it in `found` (null when the member is not
// wanted); npos where the reader would stop, the member then holding null.
size_t past_member_value(const std::string& text, size_t pos, Found* found) {
    if (found != nullptr) *found = Found{Found::eNull, 0, 0};
    pos = past_space_and_comments(text, pos);
    if (pos == npos || pos >= text.size()) return npos;
    size_t end = npos;
    if (opens(text[pos])) {
        end = past_container(text, pos);
    } else if (text[pos] == '"') {
        end = past_string(text, pos);
        ShortName ignored;
        if (end != npos && !decode_string(text, pos, end, ignored)) end = npos;
    } else {
        return past_scalar_value(text, pos, found);
    }
    if (end != npos && found != nullptr) found->kind = Found::eOther;
    return end;
}

// Walks the top-level object's members from just past its opening brace.
void find_deciding(const std::string& text, size_t pos, Found (&found)[kDecidingCount]) {
    for (;;) {
        pos = past_space_and_comments(text, pos);
        if (pos == npos || pos >= text.size() || text[pos] != '"') return;  // '}' or a fault
        const size_t nameEnd = past_string(text, pos);
        ShortName name;
        if (nameEnd == npos || !decode_string(text, pos, nameEnd, name)) return;
        pos = past_space(text, nameEnd);  // no comment between a name and its colon
        if (pos >= text.size() || text[pos] != ':') return;
        const int index = deciding_index(name);
        pos = past_member_value(text, pos + 1, index >= 0 ? &found[index] : nullptr);
        if (pos == npos) return;
        pos = past_space_and_comments(text, pos);
        if (pos == npos || pos >= text.size() || text[pos] != ',') return;
        ++pos;
    }
}

}  // namespace

bool holds_more_values(const std::string& text, size_t most) {
    size_t values = 1;
    if (values > most) return true;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '/') {
            // The reader builds nothing past an unclosed string or a slash that opens no
            // comment.
            i = c == '"' ? past_string(text, i) : past_comment(text, i);
            if (i == npos) return false;
            continue;
        }
        if ((c == ',' || opens(c)) && ++values > most) return true;
        ++i;
    }
    return false;
}

JsValue deciding_members(const std::string& text) {
    const size_t open = past_space_and_comments(text, 0);
    if (open == npos || open >= text.size() || text[open] != '{') return JsValue();
    Found found[kDecidingCount];
    find_deciding(text, open + 1, found);
    JsValue members(Json::objectValue);
    for (size_t i = 0; i < kDecidingCount; ++i) {
        JsValue value;
        switch (found[i].kind) {
            case Found::eAbsent:
                continue;
            case Found::eNull:
                break;
            case Found::eScalar:
                decode_scalar(text, found[i].begin, found[i].end, value);  // null if it fails
                break;
            case Found::eOther:
                value = "";
                break;
        }
        members[kDecidingNames[i]] = value;
    }
    return members;
}
