#include "mount_table_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kChunkSize = 4096;
// Longer than any mount number or walkable type name: a longer field is neither.
constexpr std::size_t kFieldSize = 16;
// Fields of a mountinfo line before its optional ones: number, parent, device, root, mount
// point, options.
constexpr int kFixedFields = 6;
// An fdinfo text holds its mount number within its first lines.
constexpr std::size_t kFdInfoSize = 256;

MountTable::Kind kind_of_type(const char* type) {
    if (std::strcmp(type, "devtmpfs") == 0 || std::strcmp(type, "tmpfs") == 0) {
        return MountTable::Kind::eDevices;
    }
    if (std::strcmp(type, "devpts") == 0) return MountTable::Kind::ePseudoTerminals;
    return MountTable::Kind::eOther;
}

// One mountinfo line at a time, a byte at a time, keeping only the short fields it needs:
// "NUMBER PARENT DEVICE ROOT POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPEROPTIONS", where
// spaces inside paths are written as \040.
class MountInfoParser {
public:
    explicit MountInfoParser(std::vector<std::pair<int, MountTable::Kind>>* walkable)
        : m_walkable(walkable) {}

    void feed(const char* bytes, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) take(bytes[i]);
    }
    // Whether the text ended at the end of a line.
    bool complete() const { return m_field == 0 && m_size == 0; }

private:
    void take(char c) {
        if (c == ' ' || c == '\n') {
            endField();
            if (c == '\n') endLine();
            return;
        }
        if (m_size < kFieldSize) m_text[m_size] = c;
        ++m_size;
    }

    void endField() {
        const bool whole = m_size < kFieldSize;
        m_text[whole ? m_size : 0] = '\0';
        if (m_field == 0 && whole) {
            char* end = nullptr;
            m_number = static_cast<int>(std::strtol(m_text, &end, 10));
            if (end == m_text) m_number = -1;
        } else if (m_typeField < 0 && m_field >= kFixedFields && std::strcmp(m_text, "-") == 0) {
            m_typeField = m_field + 1;
        } else if (m_field == m_typeField && whole) {
            m_kind = kind_of_type(m_text);
        }
        ++m_field;
        m_size = 0;
    }

    void endLine() {
        if (m_number >= 0 && m_kind != MountTable::Kind::eOther) {
            m_walkable->emplace_back(m_number, m_kind);
        }
        m_field = 0;
        m_typeField = -1;
        m_number = -1;
        m_kind = MountTable::Kind::eOther;
    }

    std::vector<std::pair<int, MountTable::Kind>>* m_walkable;
    char m_text[kFieldSize + 1] = {};
    std::size_t m_size = 0;
    int m_field = 0;
    int m_typeField = -1;
    int m_number = -1;
    MountTable::Kind m_kind = MountTable::Kind::eOther;
};

// Reads all of `fd` into `sink`; false on a read error.
template <typename Sink>
bool read_all(int fd, Sink sink) {
    char chunk[kChunkSize];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return false;
        if (count == 0) return true;
        sink(chunk, static_cast<std::size_t>(count));
    }
}

}  // namespace

bool MountTable::read() {
    m_walkable.clear();
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    MountInfoParser parser(&m_walkable);
    const bool read = read_all(fd, [&](const char* bytes, std::size_t count) {
        parser.feed(bytes, count);
    });
    ::close(fd);
    return read && parser.complete();
}

bool MountTable::kindOf(int fd, Kind* kind) const {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    const int info = ::open(path, O_RDONLY | O_CLOEXEC);
    if (info < 0) return false;
    char text[kFdInfoSize + 1];
    ssize_t count = -1;
    do {
        count = ::read(info, text, kFdInfoSize);
    } while (count < 0 && errno == EINTR);
    ::close(info);
    if (count <= 0) return false;
    text[count] = '\0';
    static const char kLabel[] = "\nmnt_id:";
    const char* field = std::strstr(text, kLabel);
    if (field == nullptr) return false;
    char* end = nullptr;
    const long number = std::strtol(field + sizeof kLabel - 1, &end, 10);
    if (end == field + sizeof kLabel - 1 || *end != '\n') return false;  // whole, not cut
    *kind = Kind::eOther;
    for (const auto& mount : m_walkable) {
        if (mount.first == number) *kind = mount.second;
    }
    return true;
}
