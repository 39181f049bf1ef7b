#pragma once
// How often the add-in's reader has tried a line that went away: this test program's own read
// stands in front of the C library's and counts the reads of one device that found nothing
// but an error or the end of input (a hung-up terminal answers every read so). A count that
// grows shows the reader's retries without timing them.

#include <chrono>
#include <string>

namespace velmor_test {

class FailedReads {
public:
    // Counts from now on, for the device at `path`; one watch at a time.
    explicit FailedReads(const std::string& path);
    ~FailedReads();
    FailedReads(const FailedReads&) = delete;
    FailedReads& operator=(const FailedReads&) = delete;

    int count() const;
    // Waits until the count reaches `count`; false when the deadline passed first.
    bool waitFor(int count, std::chrono::milliseconds timeout) const;
};

}  // namespace velmor_test
