#pragma once
// Which paths the Linux reader opens. A page chooses the name, so it is judged before anything
// touches the file system: an open of a path on a network or user-space file system can wait
// for ever, and some devices act as soon as they are opened. Only a terminal device under
// /dev is opened:
//  - the name, as it is narrowed to bytes, is an absolute path under /dev/ with no empty, "."
//    or ".." component, and every unit is plain ASCII (a wider unit would narrow to another
//    byte, a '/' or '.' or NUL among them);
//  - links are followed only while they stay inside /dev (a bounded walk, one component at a
//    time), so /dev/fd/N, /dev/stdin or a link into /proc never reopen what the process holds;
//  - the node reached is a character device of the terminal class (its /sys/dev/char entry
//    says "tty"), or lies on a pseudo-terminal file system, which has no such entry.
// Nothing else is opened.

#include <string>

// A descriptor of the terminal device that `name` names, opened with `flags`, or -1 when the
// name is refused or the open fails, with `*refusal` set to why (claim_refusal.h, or a text of
// this file's: "the name is refused: ..."). The descriptor is checked to be the node that was
// judged, so a link changed in the meantime opens nothing that is read.
int open_port_path(const std::wstring& name, int flags, const wchar_t** refusal);
