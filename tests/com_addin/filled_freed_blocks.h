#pragma once
// While one lives, every block that COM's task allocator (SAFEARRAYs, BSTRs) frees is filled
// with garbage first, so a value read from a freed block shows as garbage rather than as the
// stale value it happened to keep. Keep it around little work in a process of its own: under
// Wine a spy revoked while blocks it saw are alive (the platform's cache of freed BSTRs keeps
// some) goes on tracking every block, and its table of them breaks past a few thousand.

namespace com_test {

class FilledFreedBlocks {
public:
    FilledFreedBlocks();
    // Blocks allocated meanwhile and still alive keep the filling until they are freed (the
    // platform revokes the spy then).
    ~FilledFreedBlocks();
    FilledFreedBlocks(const FilledFreedBlocks&) = delete;
    FilledFreedBlocks& operator=(const FilledFreedBlocks&) = delete;

    bool active() const { return m_active; }

private:
    bool m_active;
};

}  // namespace com_test
