#include "message_values.h"

namespace {

// The position just past the string that opens at `quote`, or the text's end.
size_t past_string(const std::string& text, size_t quote) {
    for (size_t i = quote + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

bool opens(char c) { return c == '[' || c == '{'; }
bool closes(char c) { return c == ']' || c == '}'; }

}  // namespace

bool holds_more_values(const std::string& text, size_t most) {
    size_t values = 1;
    if (values > most) return true;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            i = past_string(text, i);
            continue;
        }
        if ((c == ',' || opens(c)) && ++values > most) return true;
        ++i;
    }
    return false;
}

JsValue top_level_scalars(const std::string& text) {
    std::string kept;
    bool object = false;
    size_t depth = 0;
    size_t member = 0;       // where the current top-level member begins
    bool container = false;  // the current member's value is an array or object
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            i = past_string(text, i);
            continue;
        }
        if (opens(c)) {
            if (depth == 0 && c != '{') return JsValue();
            if (depth == 0) {
                object = true;
                member = i + 1;
            }
            if (depth == 1) container = true;
            ++depth;
        } else if (closes(c) || (c == ',' && depth == 1)) {
            if (depth == 1 && !container && i > member) {
                if (!kept.empty()) kept += ',';
                kept.append(text, member, i - member);
            }
            if (depth == 1) {
                member = i + 1;
                container = false;
            }
            if (closes(c) && depth > 0 && --depth == 0) break;
        }
        ++i;
    }
    JsValue slim;
    if (!object) return slim;
    const std::string members = "{" + kept + "}";
    if (!json_read(members.data(), members.size(), slim) || !slim.isObject()) return JsValue();
    return slim;
}
