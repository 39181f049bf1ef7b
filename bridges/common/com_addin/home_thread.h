#pragma once
// The thread a COM adapter belongs to: the one that made it, which is the page's (the Chrome
// host's message loop, the browser's main thread, the Internet Explorer page's thread). What
// needs the page's answer at once belongs here; each bridge gives its route to what a thread
// of the add-in's own calls (callback_target.h).

#include <windows.h>

namespace com_addin {

class HomeThread {
public:
    HomeThread() : m_id(GetCurrentThreadId()) {}
    bool isCurrent() const { return GetCurrentThreadId() == m_id; }

private:
    const DWORD m_id;
};

}  // namespace com_addin
