#include "module_pin.h"

#include <dlfcn.h>

#include <atomic>

bool pin_own_module() {
    static std::atomic<bool> s_pinned{false};
    if (s_pinned.load()) return true;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&pin_own_module), &self) == 0 || self.dli_fname == nullptr) {
        return false;
    }
    // A reference of its own that is never given back, and the mark that makes the library
    // outlast every dlclose.
    if (dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) == nullptr) return false;
    s_pinned.store(true);
    return true;
}
