#pragma once
// The JSON reader's tokens found the way the reader finds them (its default features: comments
// allowed), without building any value: for looking into a message too large or too deep to
// parse. Every position is an offset into the text; npos marks a place where the reader fails,
// after which it builds nothing more.

#include <cstddef>
#include <string>

namespace json_tokens {

constexpr size_t npos = std::string::npos;

// Past the white space the reader skips between tokens (space, tab, CR, LF).
size_t past_space(const std::string& text, size_t pos);
// Past white space and comments, where the reader allows comments (before a value, a member
// name, a separator or a closing bracket). npos at a slash that opens no comment.
size_t past_space_and_comments(const std::string& text, size_t pos);
// Past the string whose opening quote is at `quote`; npos when it is not closed.
size_t past_string(const std::string& text, size_t quote);
// Past the comment whose slash is at `slash`: "/*" to the next "*/", "//" to the end of the
// line. npos when the slash opens no comment or "/*" is not closed.
size_t past_comment(const std::string& text, size_t slash);
// Past the number, true, false or null that starts at `pos`; npos when `pos` starts none.
size_t past_scalar(const std::string& text, size_t pos);
// Past the array or object that opens at `open`, told by its brackets outside strings and
// comments (what lies inside is not checked); npos when it is not closed.
size_t past_container(const std::string& text, size_t open);

// A string's decoded text as far as it matters for comparing it with short ASCII names.
struct ShortName {
    static constexpr size_t kMost = 16;
    char bytes[kMost] = {};
    size_t length = 0;
    bool fits = true;  // false: longer than kMost, or holds a character outside ASCII
    bool is(const char* name) const;
};
// Decodes the string token [quote, end) (its quotes included) as the reader does: the escapes
// \" \\ \/ \b \f \n \r \t and \uXXXX, surrogate pairs included. False where the reader fails
// on an escape.
bool decode_string(const std::string& text, size_t quote, size_t end, ShortName& name);

}  // namespace json_tokens
