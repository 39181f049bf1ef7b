#pragma once
// Whether a file is opened while it is watched: an inotify watch on the file itself. The
// kernel queues the event within the open call, so it is read without waiting.

#include <string>

namespace velmor_test {

class OpenWatch {
public:
    explicit OpenWatch(const std::string& path);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool ok() const { return m_watch >= 0; }
    // Whether anyone opened the file since the watch began or since the last call.
    bool opened();

private:
    int m_queue = -1;
    int m_watch = -1;
};

}  // namespace velmor_test
