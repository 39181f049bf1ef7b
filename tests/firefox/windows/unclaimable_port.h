#pragma once
// A port that opens but is no serial line, so the add-in refuses to claim it: on Windows.

namespace velmor_test {

constexpr char16_t kUnclaimablePort[] = u"\\\\.\\NUL";
// Why the add-in refuses it: empty, for any reason the reader gives in its own words.
constexpr char16_t kUnclaimableReason[] = u"";

}  // namespace velmor_test
