#include "port_path_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "claim_refusal.h"
#include "string_conv.h"

namespace {

const std::string kDevPrefix = "/dev/";
const std::string kTerminalClass = "/tty";
// As many links as the kernel itself follows in one path.
constexpr int kMaxLinks = 40;
// Directories are only looked into, never read.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// No unit narrows to another byte: none above 0x7F, no NUL.
bool narrows_to_itself(const std::wstring& name) {
    for (const wchar_t c : name) {
        if (c <= 0 || c > 0x7F) return false;
    }
    return true;
}

// The parts of `path` between its slashes, empty ones included.
std::deque<std::string> split_path(const std::string& path) {
    std::deque<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('/', start);
        parts.push_back(path.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The parts below /dev of a port name, or false when the name itself is refused.
bool judged_parts(const std::wstring& name, std::deque<std::string>* parts) {
    if (!narrows_to_itself(name)) return false;
    const std::string path = w2s(name);
    if (path.compare(0, kDevPrefix.size(), kDevPrefix) != 0) return false;
    *parts = split_path(path.substr(kDevPrefix.size()));
    for (const std::string& part : *parts) {
        if (part.empty() || part == "." || part == "..") return false;
    }
    return true;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// From /dev to the node a name reaches, one part at a time, through the directories held open
// on the way, so no directory can be swapped for a link behind the walk's back. A link is
// read and its target walked in its place; ".." goes back along the walk, never above /dev.
class DevWalk {
public:
    DevWalk() : m_dirs{::open("/dev", kDirFlags)} {}
    ~DevWalk() {
        for (const int fd : m_dirs) {
            if (fd >= 0) ::close(fd);
        }
    }
    DevWalk(const DevWalk&) = delete;
    DevWalk& operator=(const DevWalk&) = delete;

    // False when the walk fails, leaves /dev, follows too many links or ends at a directory.
    bool reach(std::deque<std::string> pending) {
        if (m_dirs[0] < 0) return false;
        while (!pending.empty()) {
            const std::string part = pending.front();
            pending.pop_front();
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (!up()) return false;
                continue;
            }
            if (::fstatat(dir(), part.c_str(), &m_node, AT_SYMLINK_NOFOLLOW) != 0) return false;
            if (S_ISLNK(m_node.st_mode)) {
                if (!follow(part, &pending)) return false;
            } else if (pending.empty()) {
                m_leaf = part;
                return true;
            } else if (!enter(part)) {
                return false;
            }
        }
        return false;
    }

    int dir() const { return m_dirs.back(); }
    const std::string& leaf() const { return m_leaf; }
    const struct stat& node() const { return m_node; }

private:
    bool up() {
        if (m_dirs.size() == 1) return false;
        ::close(m_dirs.back());
        m_dirs.pop_back();
        return true;
    }

    bool enter(const std::string& part) {
        if (!S_ISDIR(m_node.st_mode)) return false;
        const int fd = ::openat(dir(), part.c_str(), kDirFlags);
        if (fd < 0) return false;
        m_dirs.push_back(fd);
        return true;
    }

    // An absolute target stays inside /dev only when it begins with "/dev" itself.
    bool follow(const std::string& part, std::deque<std::string>* pending) {
        if (++m_links > kMaxLinks) return false;
        char target[PATH_MAX];
        const ssize_t size = ::readlinkat(dir(), part.c_str(), target, sizeof target);
        if (size <= 0 || size == static_cast<ssize_t>(sizeof target)) return false;
        std::deque<std::string> parts = split_path(std::string(target, size));
        if (target[0] == '/') {
            parts.pop_front();  // what comes before the first slash
            if (parts.empty() || parts.front() != "dev") return false;
            parts.pop_front();
            while (m_dirs.size() > 1) up();
        }
        pending->insert(pending->begin(), parts.begin(), parts.end());
        return true;
    }

    std::vector<int> m_dirs;  // /dev first, then each directory entered
    std::string m_leaf;
    struct stat m_node {};
    int m_links = 0;
};

// A pseudo-terminal has no /sys entry: it is known by the file system it lies on.
bool on_pseudo_terminal_fs(int dir, const struct stat& node) {
    struct statfs fs {};
    struct stat dirNode {};
    return ::fstatfs(dir, &fs) == 0 && fs.f_type == DEVPTS_SUPER_MAGIC &&
           ::fstat(dir, &dirNode) == 0 && dirNode.st_dev == node.st_dev;
}

bool of_terminal_class(const struct stat& node) {
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major(node.st_rdev),
                  minor(node.st_rdev));
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path, target, sizeof target);
    if (size <= 0 || size == static_cast<ssize_t>(sizeof target)) return false;
    return ends_with(std::string(target, size), kTerminalClass);
}

bool is_terminal_node(const DevWalk& walk) {
    return S_ISCHR(walk.node().st_mode) &&
           (on_pseudo_terminal_fs(walk.dir(), walk.node()) || of_terminal_class(walk.node()));
}

bool same_node(int fd, const struct stat& node) {
    struct stat opened {};
    return ::fstat(fd, &opened) == 0 && opened.st_dev == node.st_dev &&
           opened.st_ino == node.st_ino && opened.st_rdev == node.st_rdev;
}

}  // namespace

int open_port_path(const std::wstring& name, int flags, const wchar_t** refusal) {
    *refusal = claim_refusal::kOpenFailed;
    std::deque<std::string> parts;
    if (!judged_parts(name, &parts)) {
        *refusal = L"the name is refused: not a plain path under /dev/";
        return -1;
    }
    DevWalk walk;
    if (!walk.reach(std::move(parts))) {
        *refusal = claim_refusal::kNoSuchDevice;
        return -1;
    }
    if (!is_terminal_node(walk)) {
        *refusal = claim_refusal::kNotASerialLine;
        return -1;
    }
    const int fd = ::openat(walk.dir(), walk.leaf().c_str(), flags | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) *refusal = claim_refusal::kPermissionDenied;
        if (errno == EBUSY) *refusal = claim_refusal::kHeldElsewhere;
        return -1;
    }
    if (!same_node(fd, walk.node())) {
        ::close(fd);
        return -1;
    }
    return fd;
}
