/*
 * Pins this code's module by asking the loader for its handle, found from one of its own function
 * addresses, with the pin flag.
 */
#include "module_pin.h"

#include <windows.h>

#include <atomic>

bool pin_own_module() {
    static std::atomic<bool> s_pinned{false};
    if (s_pinned.load()) return true;
    HMODULE module = nullptr;
    const BOOL pinned = GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
        reinterpret_cast<LPCWSTR>(&pin_own_module), &module);
    if (pinned) s_pinned.store(true);
    return pinned != FALSE;
}
