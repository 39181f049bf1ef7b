#pragma once
// Which port names the Windows reader opens. A page chooses the name, so only a port of this
// machine passes: "COM" and digits (any case), or a device name "\\.\NAME" whose NAME holds
// no separator and no colon. A UNC name, a "\\?\" form, a drive or relative path, a pipe or a
// mailslot would reach a file, or another machine, before anything could refuse it.

#include <string>

// The path to open for `name`, or an empty string when the name is no local port. Every
// "COMn" is opened as "\\.\COMn", the only form that reaches COM10 and above.
std::wstring local_port_path(const std::wstring& name);
