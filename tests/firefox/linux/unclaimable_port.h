#pragma once
// A port that opens but is no serial line, so the add-in refuses to claim it: on Linux.

namespace velmor_test {

constexpr char16_t kUnclaimablePort[] = u"/dev/null";
// Why the add-in refuses it.
constexpr char16_t kUnclaimableReason[] = u"not a serial line";

}  // namespace velmor_test
