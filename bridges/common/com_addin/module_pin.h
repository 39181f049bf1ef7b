#pragma once
// The module that holds a connection object's code, kept loaded for the rest of the process.
// An add-in may keep the connection it was given (and a thread of its own may go on calling
// it) for as long as it likes, beyond the end of the site, the adapter's owner, and the
// browser's own unloading of the library: the calls must land in code that is still there.
// There is no moment at which the library could safely let itself go (the add-in's last
// Release returns into it), so once it has handed out a connection it stays.

namespace com_addin {

// Pins the module this code is linked into; true when it is pinned (also already).
bool pin_own_module();

}  // namespace com_addin
