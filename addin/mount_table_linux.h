#pragma once
// Which file system a descriptor lies on, learnt from the kernel's lists in /proc/self, never
// from the file system itself: a stat or statfs of a user-space (FUSE) or network file system
// asks its server, which may never answer.

#include <utility>
#include <vector>

class MountTable {
public:
    // What the port walk may look into: devtmpfs and tmpfs hold device nodes, folders and
    // links; devpts holds pseudo-terminals. Anything else is eOther.
    enum class Kind { eOther, eDevices, ePseudoTerminals };

    // Reads /proc/self/mountinfo whole; false when it could not.
    bool read();
    // The kind of the mount a descriptor lies on, by its mount's number in
    // /proc/self/fdinfo; false when that could not be read.
    bool kindOf(int fd, Kind* kind) const;

private:
    std::vector<std::pair<int, Kind>> m_walkable;  // mount number, kind; eOther ones left out
};
