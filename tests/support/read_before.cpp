/*
 * Waits for one chunk of a descriptor's input until a deadline and returns after the first read,
 * so callers loop and decide when they have enough.
 */
#include "read_before.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace velmor_test {

ReadResult read_before(int fd, std::string* out, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return ReadResult::eTimeout;
        pollfd readable = {fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
        // An interrupted poll or read retries with the time left recomputed; on a hang-up poll
        // reports ready and read returns 0, which gives eEnd.
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return ReadResult::eTimeout;
        if (ready < 0) return ReadResult::eEnd;
        char buffer[256];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return ReadResult::eEnd;
        out->append(buffer, static_cast<size_t>(got));
        return ReadResult::eData;
    }
}

}  // namespace velmor_test
