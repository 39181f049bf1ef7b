#pragma once
// Whether a terminal may be some process's controlling terminal: a terminal a person types
// into (the caller's own, "/dev/tty", another session's) is never a scanner's line.

// eSession when the terminal open at `fd` is the caller's controlling terminal or that of any
// process listed in /proc; eUnknown when the scan of /proc could not finish (too many open
// files, no memory, /proc unreadable): a terminal is taken for nobody's only when every
// process was looked at. A process that ended during the scan, or another user's hidden by
// /proc's hidepid, is passed over.
enum class TerminalHolder { eNobody, eSession, eUnknown };
TerminalHolder controlling_terminal_holder(int fd);
