// Build configuration of the 64-bit twin of QuillonChr, for tests on a machine that runs no
// x86 programs: the same host under its own name, beside the x64 add-in.
#include "bridge_config.h"

const char* const nameFilePrj = "QuillonChr.exe";
const char* const nameFileComponent = "VelmorPlovikWin64.dll";
const AddInComponentType typeComponent = eAddInNative;
