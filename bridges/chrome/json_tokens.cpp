/*
 * Scans JSON text by position without building values: each past_ function takes a start index and
 * returns the index just after the token there, or npos when the token is unfinished or malformed.
 * past_container skips a whole array or object by counting brackets, and steps over strings and
 * comments so that brackets inside them do not count. decode_string checks a string token's
 * escapes and decodes it into a ShortName, which keeps only short ASCII text so a caller can
 * compare it with known names through is().
 */
#include "json_tokens.h"

#include <cstring>

namespace json_tokens {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

size_t past_digits(const std::string& text, size_t pos) {
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    return pos;
}

size_t past_word(const std::string& text, size_t pos, const char* word) {
    const size_t length = std::strlen(word);
    // Compare clamps to the text's end, so a word cut off there, like "tru", does not match and
    // gives npos.
    return text.compare(pos, length, word) == 0 ? pos + length : npos;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hexadecimal digits at `pos`, which must lie before `end`.
bool read_hex4(const std::string& text, size_t& pos, size_t end, unsigned& unit) {
    // Fewer than four characters left before end means the escape is truncated.
    if (end - pos < 4) return false;
    unit = 0;
    for (size_t i = 0; i < 4; ++i) {
        const int digit = hex_digit(text[pos++]);
        if (digit < 0) return false;
        // For example, "00e9" builds 0, 0, 14, 233, giving 0xE9.
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// A \u escape after its "\u": a high surrogate takes the next escape as its pair, whatever
// that holds, as the reader does.
bool read_code_point(const std::string& text, size_t& pos, size_t end, unsigned& code) {
    if (!read_hex4(text, pos, end, code)) return false;
    // Anything that is not a high surrogate is returned as it is, including a lone low surrogate.
    if (code < 0xD800 || code > 0xDBFF) return true;
    if (end - pos < 6 || text[pos] != '\\' || text[pos + 1] != 'u') return false;
    pos += 2;
    unsigned low = 0;
    if (!read_hex4(text, pos, end, low)) return false;
    code = 0x10000 + ((code & 0x3FF) << 10) + (low & 0x3FF);
    return true;
}

char simple_escape(char c) {
    switch (c) {
        case '"': return '"';
        case '/': return '/';
        case '\\': return '\\';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        // Zero marks an unknown escape; none of the escapes above decodes to NUL, so zero is free
        // for this.
        default: return 0;
    }
}

void append(ShortName& name, char c) {
    // Once fits is false it stays false and the length stops growing, so an overlong or non-ASCII
    // name matches nothing.
    if (static_cast<unsigned char>(c) >= 0x80) name.fits = false;
    if (name.length == ShortName::kMost) name.fits = false;
    if (name.fits) name.bytes[name.length++] = c;
}

}  // namespace

size_t past_space(const std::string& text, size_t pos) {
    while (pos < text.size() && is_space(text[pos])) ++pos;
    return pos;
}

size_t past_space_and_comments(const std::string& text, size_t pos) {
    for (;;) {
        pos = past_space(text, pos);
        // A slash that does not begin a comment makes past_comment return npos, which ends the
        // scan as malformed.
        if (pos >= text.size() || text[pos] != '/') return pos;
        pos = past_comment(text, pos);
        if (pos == npos) return npos;
    }
}

size_t past_string(const std::string& text, size_t quote) {
    for (size_t i = quote + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // The escaped character is skipped, so \" does not close the string.
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return npos;
}

size_t past_comment(const std::string& text, size_t slash) {
    if (slash + 1 >= text.size()) return npos;
    if (text[slash + 1] == '*') {
        const size_t close = text.find("*/", slash + 2);
        return close == npos ? npos : close + 2;
    }
    if (text[slash + 1] == '/') {
        const size_t line_end = text.find_first_of("\r\n", slash + 2);
        // A line comment ends just after its newline; in a CRLF pair the \n is left for
        // past_space. An unterminated line comment runs to the end of the text.
        return line_end == npos ? text.size() : line_end + 1;
    }
    return npos;
}

size_t past_scalar(const std::string& text, size_t pos) {
    if (pos >= text.size()) return npos;
    switch (text[pos]) {
        case 't': return past_word(text, pos, "true");
        case 'f': return past_word(text, pos, "false");
        case 'n': return past_word(text, pos, "null");
        default: break;
    }
    // A lone "-" is taken as a token one character long; whether it reads as a number is left to
    // the decoding.
    if (text[pos] != '-' && !is_digit(text[pos])) return npos;
    // As the reader takes a number: digits, then a fraction, then an exponent, each part
    // possibly empty; whether it reads as a number is for the decoding to say.
    pos = past_digits(text, pos + 1);
    if (pos < text.size() && text[pos] == '.') pos = past_digits(text, pos + 1);
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
        pos = past_digits(text, pos);
    }
    return pos;
}

size_t past_container(const std::string& text, size_t open) {
    // One depth counts both kinds of bracket. For example, "[{}]" goes to depths 1, 2, 1, 0, and
    // the scan returns open + 4.
    size_t depth = 0;
    for (size_t i = open; i < text.size();) {
        const char c = text[i];
        if (c == '"' || c == '/') {
            i = c == '"' ? past_string(text, i) : past_comment(text, i);
            if (i == npos) return npos;
            continue;
        }
        if (c == '[' || c == '{') ++depth;
        if ((c == ']' || c == '}') && --depth == 0) return i + 1;
        ++i;
    }
    return npos;
}

bool ShortName::is(const char* name) const {
    // A name that did not fit never matches, even if its stored prefix is equal.
    return fits && std::strlen(name) == length && std::memcmp(bytes, name, length) == 0;
}

bool decode_string(const std::string& text, size_t quote, size_t end, ShortName& name) {
    name = ShortName();
    // End is what past_string returns, the index just past the closing quote.
    const size_t last = end - 1;  // the closing quote
    for (size_t pos = quote + 1; pos < last;) {
        const char c = text[pos++];
        if (c != '\\') {
            append(name, c);
            continue;
        }
        // A backslash just before the closing quote has no escape character and is malformed.
        if (pos == last) return false;
        const char escape = text[pos++];
        if (escape == 'u') {
            unsigned code = 0;
            if (!read_code_point(text, pos, last, code)) return false;
            // Outside ASCII it matches no name of interest; only its validity counts.
            append(name, code < 0x80 ? static_cast<char>(code) : '\x80');
            continue;
        }
        const char decoded = simple_escape(escape);
        // An unknown escape letter makes the whole string malformed.
        if (decoded == 0) return false;
        append(name, decoded);
    }
    return true;
}

}  // namespace json_tokens
