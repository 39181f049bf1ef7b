#pragma once
// Text conversions that several of the server's files need.

#include <windows.h>

#include <string>

// An ASCII configuration text as a wide string.
std::wstring widened(const char* ascii);

// A wide path in the UTF-8 form that the shared library loader takes (open_library): it
// opens the very file named, also in a folder whose name lies outside the ANSI code page.
std::string utf8_path(const std::wstring& path);

// A BSTR's characters (embedded zeros kept); empty for a null BSTR.
std::wstring bstr_text(BSTR text);
