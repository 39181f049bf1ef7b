#pragma once
// Which paths the Linux reader opens. A page chooses the name, so it is judged before anything
// touches the file system: an open of a path on a network or user-space file system can wait
// for ever, and some devices act as soon as they are opened. Only a terminal device under
// /dev is opened:
//  - the name is no longer than the system's path limit, checked before anything else is done
//    with it (it may be as long as a page's message);
//  - as it is narrowed to bytes, it is an absolute path under /dev/ with no empty, "." or ".."
//    component, and every unit is plain ASCII (a wider unit would narrow to another byte, a
//    '/' or '.' or NUL among them);
//  - links are followed only while they stay inside /dev (a bounded walk, one component at a
//    time), so /dev/fd/N, /dev/stdin or a link into /proc never reopen what the process holds;
//    the walk holds at most a few folders open at once, counting those that links lead through;
//  - every component, each link and the node reached included, lies on devtmpfs, tmpfs or
//    devpts, judged from the kernel's mount lists before the component is looked at or into;
//  - the node reached is a character device of the terminal class (its /sys/dev/char entry
//    says "tty"), or lies on devpts, whose pseudo-terminals have no such entry.
// Nothing else is opened. Where /proc/self cannot be read, nothing is.

#include <string>

// A descriptor of the terminal device that `name` names, opened with `flags`, or -1 when the
// name is refused or the open fails, with `*refusal` set to why (claim_refusal.h, or a text of
// this file's: "the name is refused: ..."). The node judged is the node opened: it is reopened
// from the walk's own descriptor, not looked up again.
int open_port_path(const std::wstring& name, int flags, const wchar_t** refusal);
