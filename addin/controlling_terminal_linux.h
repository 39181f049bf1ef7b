#pragma once
// Whether a terminal is some session's controlling terminal: a terminal a person types into
// (the caller's own, "/dev/tty", another session's) is never a scanner's line.
//
// The kernel is asked, not the processes the caller can see: a sandbox's own /proc, or one
// mounted with hidepid, shows only part of the machine, and a session outside that view holds
// its terminal all the same. A short-lived child that shares the caller's memory (the caller
// is not copied, however large) makes itself a session leader and asks to take the line as its
// controlling terminal, never stealing it: the kernel refuses when any session holds it. When
// nobody does, the child gives it back before it ends (a session leader that ends holding a
// hardware line hangs the line up).

// eSession when some session holds the terminal open at `fd` (which must be open for
// reading); eNobody when none does; eUnknown when the check could not be made (no child could
// be started, or the kernel answered otherwise), so the line is refused.
enum class TerminalHolder { eNobody, eSession, eUnknown };
TerminalHolder controlling_terminal_holder(int fd);
