#include "port_path_linux.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "claim_refusal.h"
#include "mount_table_linux.h"
#include "string_conv.h"

namespace {

const std::wstring kDevPrefix = L"/dev/";
const std::string kTerminalClass = "/tty";
// As many links as the kernel itself follows in one path.
constexpr int kMaxLinks = 40;
// Folders held open at once, /dev among them: udev's names hold three (/dev/serial/by-id).
constexpr std::size_t kMaxFolders = 8;
// Each part is opened as a place, not a file: nothing of the file system it lies on is asked.
constexpr int kPartFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

constexpr wchar_t kTooLong[] = L"the name is refused: longer than the path limit";
constexpr wchar_t kNotAscii[] = L"the name is refused: not plain ASCII";
constexpr wchar_t kNotUnderDev[] = L"the name is refused: not a path under /dev/";
constexpr wchar_t kBadPart[] = L"the name is refused: an empty, . or .. part";
constexpr wchar_t kTooManyFolders[] = L"the name is refused: holds too many folders";
constexpr wchar_t kLeavesDev[] = L"the name is refused: a link leads out of /dev";
constexpr wchar_t kTooManyLinks[] = L"the name is refused: too many links";
constexpr wchar_t kOtherFileSystem[] =
    L"the name is refused: reaches a file system other than devtmpfs, tmpfs or devpts";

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

// The parts below /dev of a port name, or why the name itself is refused. Its length is
// bounded first, before it is narrowed or split.
const wchar_t* judged_parts(const std::wstring& name, std::deque<std::string>* parts) {
    if (name.size() >= PATH_MAX) return kTooLong;
    if (!narrows_to_itself(name)) return kNotAscii;
    if (name.compare(0, kDevPrefix.size(), kDevPrefix) != 0) return kNotUnderDev;
    *parts = split_path(w2s(name.substr(kDevPrefix.size())));
    for (const std::string& part : *parts) {
        if (part.empty() || part == "." || part == "..") return kBadPart;
    }
    return nullptr;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Why an open failed, in the report's words; `otherwise` for an error that says nothing more.
const wchar_t* open_failure(int error, const wchar_t* otherwise) {
    switch (error) {
        case EACCES:
        case EPERM: return claim_refusal::kPermissionDenied;
        case EBUSY: return claim_refusal::kHeldElsewhere;
        case ENXIO:
        case ENODEV: return claim_refusal::kNoSuchDevice;
        case EMFILE:
        case ENFILE:
        case ENOMEM: return claim_refusal::kNoResources;
        default: return otherwise;
    }
}

void close_desc(int* fd) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
}

// From /dev to the node a name reaches, one part at a time, through the folders held open on
// the way, so no folder can be swapped for a link behind the walk's back. Each part is opened
// as a place and its mount judged before it is looked at (a stat) or into (the next part). A
// link is read and its target walked in its place; ".." goes back along the walk, never above
// /dev.
class DevWalk {
public:
    explicit DevWalk(const MountTable& mounts) : m_mounts(mounts) {}
    ~DevWalk() {
        for (int& fd : m_dirs) close_desc(&fd);
        close_desc(&m_leaf);
    }
    DevWalk(const DevWalk&) = delete;
    DevWalk& operator=(const DevWalk&) = delete;

    // Null when the walk reached a node that is no folder's part of the way, or why not.
    const wchar_t* reach(std::deque<std::string> pending) {
        if (const wchar_t* why = start()) return why;
        while (!pending.empty()) {
            const std::string part = pending.front();
            pending.pop_front();
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (m_dirs.size() == 1) return kLeavesDev;
                close_desc(&m_dirs.back());
                m_dirs.pop_back();
                continue;
            }
            int fd = -1;
            if (const wchar_t* why = openPart(part, &fd)) return why;
            if (S_ISLNK(m_node.st_mode)) {
                const wchar_t* why = follow(fd, &pending);
                ::close(fd);
                if (why != nullptr) return why;
            } else if (pending.empty()) {
                m_leaf = fd;
                return nullptr;
            } else if (!S_ISDIR(m_node.st_mode)) {
                ::close(fd);
                return claim_refusal::kNoSuchDevice;
            } else if (m_dirs.size() == kMaxFolders) {
                ::close(fd);
                return kTooManyFolders;
            } else {
                m_dirs.push_back(fd);
            }
        }
        return claim_refusal::kNoSuchDevice;  // it names a folder
    }

    int leaf() const { return m_leaf; }
    const struct stat& node() const { return m_node; }
    MountTable::Kind kind() const { return m_kind; }

private:
    const wchar_t* start() {
        const int fd = ::open("/dev", kPartFlags | O_DIRECTORY);
        if (fd < 0) return open_failure(errno, claim_refusal::kNoSuchDevice);
        m_dirs.push_back(fd);
        return judge(fd);
    }

    // The part's mount judged first, then what the part is.
    const wchar_t* openPart(const std::string& part, int* fd) {
        *fd = ::openat(m_dirs.back(), part.c_str(), kPartFlags);
        if (*fd < 0) return open_failure(errno, claim_refusal::kNoSuchDevice);
        const wchar_t* why = judge(*fd);
        if (why == nullptr && ::fstat(*fd, &m_node) != 0) why = claim_refusal::kCheckUnfinished;
        if (why != nullptr) close_desc(fd);
        return why;
    }

    const wchar_t* judge(int fd) {
        if (!m_mounts.kindOf(fd, &m_kind)) return claim_refusal::kCheckUnfinished;
        return m_kind == MountTable::Kind::eOther ? kOtherFileSystem : nullptr;
    }

    // An absolute target stays inside /dev only when it begins with "/dev" itself.
    const wchar_t* follow(int link, std::deque<std::string>* pending) {
        if (++m_links > kMaxLinks) return kTooManyLinks;
        char target[PATH_MAX];
        const ssize_t size = ::readlinkat(link, "", target, sizeof target);
        if (size <= 0) return claim_refusal::kNoSuchDevice;
        if (size == static_cast<ssize_t>(sizeof target)) return kTooLong;
        std::deque<std::string> parts = split_path(std::string(target, size));
        if (target[0] == '/') {
            parts.pop_front();  // what comes before the first slash
            if (parts.empty() || parts.front() != "dev") return kLeavesDev;
            parts.pop_front();
            while (m_dirs.size() > 1) {
                close_desc(&m_dirs.back());
                m_dirs.pop_back();
            }
        }
        pending->insert(pending->begin(), parts.begin(), parts.end());
        return nullptr;
    }

    const MountTable& m_mounts;
    std::vector<int> m_dirs;  // /dev first, then each folder entered
    int m_leaf = -1;
    struct stat m_node {};
    MountTable::Kind m_kind = MountTable::Kind::eOther;
    int m_links = 0;
};

bool of_terminal_class(const struct stat& node) {
    char path[64];
    std::snprintf(path, sizeof path, "/sys/dev/char/%u:%u/subsystem", major(node.st_rdev),
                  minor(node.st_rdev));
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path, target, sizeof target);
    if (size <= 0 || size == static_cast<ssize_t>(sizeof target)) return false;
    return ends_with(std::string(target, size), kTerminalClass);
}

// A pseudo-terminal has no /sys entry: it is known by the file system it lies on.
bool is_terminal_node(const DevWalk& walk) {
    return S_ISCHR(walk.node().st_mode) &&
           (walk.kind() == MountTable::Kind::ePseudoTerminals || of_terminal_class(walk.node()));
}

// The node the walk holds as a place, opened as a file: no name is looked up again.
int reopen(int place, int flags) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", place);
    return ::open(path, flags & ~O_NOFOLLOW);
}

}  // namespace

int open_port_path(const std::wstring& name, int flags, const wchar_t** refusal) {
    *refusal = claim_refusal::kOpenFailed;
    std::deque<std::string> parts;
    if (const wchar_t* why = judged_parts(name, &parts)) {
        *refusal = why;
        return -1;
    }
    MountTable mounts;
    if (!mounts.read()) {
        *refusal = claim_refusal::kCheckUnfinished;
        return -1;
    }
    DevWalk walk(mounts);
    if (const wchar_t* why = walk.reach(std::move(parts))) {
        *refusal = why;
        return -1;
    }
    if (!is_terminal_node(walk)) {
        *refusal = claim_refusal::kNotASerialLine;
        return -1;
    }
    const int fd = reopen(walk.leaf(), flags);
    if (fd < 0) *refusal = open_failure(errno, claim_refusal::kOpenFailed);
    return fd;
}
