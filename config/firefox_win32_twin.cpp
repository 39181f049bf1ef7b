// Build configuration of the 64-bit twin of VelmorQuillonFFWin32, for tests on a machine that
// runs no x86 programs: the same component under its own name, beside the x64 add-in.
#include "firefox_config.h"
#include "firefox_config_com.h"

// The component finds its own directory by this name: it must be installed under it.
const char* const nameFilePrj = "VelmorQuillonFFWin32.dll";
const char* const nameFileComponent = "VelmorPlovikWin64.dll";
const AddInComponentType typeComponent = eAddInNative;

#include "firefox_registration.inc"
#include "firefox_registration_com.inc"
