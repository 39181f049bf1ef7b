/*
 * Small wide-text helpers for configuration texts, paths and BSTRs.
 */
#include "server_text.h"

#include "utf_codec.h"

std::wstring widened(const char* ascii) {
    std::wstring out;
    // Each byte keeps its value as one wide character, so only ASCII input converts faithfully.
    for (; *ascii != '\0'; ++ascii) out += static_cast<wchar_t>(static_cast<unsigned char>(*ascii));
    return out;
}

std::string utf8_path(const std::wstring& path) {
    std::string out;
    utf16_to_utf8_append(reinterpret_cast<const uint16_t*>(path.data()), path.size(), out);
    return out;
}

std::wstring bstr_text(BSTR text) {
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
}
