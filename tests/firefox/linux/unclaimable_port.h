#pragma once
// A port that opens but is no serial line, so the add-in refuses to claim it: on Linux.

namespace velmor_test {

constexpr char16_t kUnclaimablePort[] = u"/dev/null";

}  // namespace velmor_test
