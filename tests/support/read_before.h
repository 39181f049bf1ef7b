#pragma once
// Reading a descriptor with a deadline, for tests that wait on another process's output.

#include <chrono>
#include <string>

namespace velmor_test {

enum class ReadResult { eData, eEnd, eTimeout };

// Appends what `fd` holds to `out` once something is there: eData; eEnd when the writers
// closed it (or the read failed); eTimeout when nothing came before `deadline`.
ReadResult read_before(int fd, std::string* out, std::chrono::steady_clock::time_point deadline);

}  // namespace velmor_test
