#pragma once
// The module that holds a bridge's code, kept loaded for the rest of the process once code of
// it has been handed to an add-in that may go on calling it without end: a COM add-in's
// connection object (it may keep it, and call it from a thread of its own, beyond the site's
// end and the browser's own unloading of the library), or the host relay of a native object
// given up without DestroyObject (its threads may call it for as long as its library, which
// is never closed then, stays loaded). There is no moment at which such a library could safely
// let itself go, so once it has handed such code out it stays. One source per platform.

// Pins the module this code is linked into; true when it is pinned (also already).
bool pin_own_module();
