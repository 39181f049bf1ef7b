#pragma once
// Whether a terminal is some process's controlling terminal: a terminal a person types into
// (the caller's own, "/dev/tty", another session's) is never a scanner's line.

// True when the terminal open at `fd` is the caller's controlling terminal, or that of any
// process listed in /proc. Where /proc cannot be read, only the caller's own is known.
bool is_controlling_terminal(int fd);
