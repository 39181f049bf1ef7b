/*
 * Counts the failed reads of one watched device by putting this program's own read in front of the
 * next one in link order. A result of end of input, or an error other than EAGAIN or EINTR, is
 * matched by device number against the single watch a FailedReads sets up. The watch and its count
 * live in file-level state under one mutex, and each counted failure wakes the callers of waitFor.
 */
#include "failed_reads.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace velmor_test {
namespace {

std::mutex g_mutex;
std::condition_variable g_counted;
dev_t g_device = 0;  // 0: no watch
int g_count = 0;

void count_failure(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // A character device's number is in st_rdev. The constructor refuses 0, so a descriptor on
        // a regular file never matches.
        if (g_device == 0 || st.st_rdev != g_device) return;
        ++g_count;
    }
    g_counted.notify_all();
}

}  // namespace

FailedReads::FailedReads(const std::string& path) {
    struct stat st {};
    // A device number of 0 would read as "no watch", so such a path is refused.
    if (::stat(path.c_str(), &st) != 0 || st.st_rdev == 0) {
        throw std::runtime_error("no device to watch at " + path);
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    g_device = st.st_rdev;
    g_count = 0;
}

FailedReads::~FailedReads() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_device = 0;
}

int FailedReads::count() const {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_count;
}

bool FailedReads::waitFor(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_counted.wait_for(lock, timeout, [count] { return g_count >= count; });
}

}  // namespace velmor_test

// Exported from the test program (ENABLE_EXPORTS), so the loaded add-in binds to it.
extern "C" ssize_t read(int fd, void* buffer, size_t size) {
    using Real = ssize_t (*)(int, void*, size_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "read"));
    const ssize_t result = real(fd, buffer, size);
    if (result == 0 || (result < 0 && errno != EAGAIN && errno != EINTR)) {
        // errno is kept because fstat and the locking in count_failure may change it, while the
        // caller must see the real read's error.
        const int error = errno;
        velmor_test::count_failure(fd);
        errno = error;
    }
    return result;
}
