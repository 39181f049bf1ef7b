#pragma once
// The watch that the string functions tell of every copy (test_browser.h), for tests that
// hold a thread in the middle of one.

#include "xpcom_runtime/test_browser.h"

namespace xpcom_runtime {

// Installs `watch` for every thread's later copies (null: none).
void set_string_copy_watch(StringCopyWatch* watch);

}  // namespace xpcom_runtime
