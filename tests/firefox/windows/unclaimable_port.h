#pragma once
// A port that opens but is no serial line, so the add-in refuses to claim it: on Windows.

namespace velmor_test {

constexpr char16_t kUnclaimablePort[] = u"\\\\.\\NUL";

}  // namespace velmor_test
