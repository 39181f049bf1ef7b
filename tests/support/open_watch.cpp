#include "open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace velmor_test {

OpenWatch::OpenWatch(const std::string& path) {
    m_queue = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_queue >= 0) m_watch = inotify_add_watch(m_queue, path.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch() {
    if (m_queue >= 0) close(m_queue);
}

bool OpenWatch::opened() {
    // Only open events are asked for, so any event read is one.
    alignas(inotify_event) char events[4096];
    bool any = false;
    while (read(m_queue, events, sizeof events) > 0) any = true;
    return any;
}

}  // namespace velmor_test
