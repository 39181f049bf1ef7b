# The suffix that names this build's deliverables: Lin64, Lin32, Win64 or Win32.
if(WIN32)
    set(VELMOR_OS Win)
else()
    set(VELMOR_OS Lin)
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VELMOR_BITS 64)
else()
    set(VELMOR_BITS 32)
endif()

# A 64-bit twin of the Windows x86 build, for a machine whose kernel runs no x86 programs: the
# x86 build's bridges and tests, compiled for x64 and loading the x64 add-in. It stands in for
# the machine, never for the x86 deliverables, which the win32 preset still builds.
option(VELMOR_X86_TWIN "Build the Windows x86 bridges and their tests as 64-bit twins" OFF)
set(VELMOR_ADDIN_PLATFORM ${VELMOR_OS}${VELMOR_BITS})
if(VELMOR_X86_TWIN)
    if(NOT WIN32 OR NOT VELMOR_BITS EQUAL 64)
        message(FATAL_ERROR "VELMOR_X86_TWIN needs the Windows x64 toolchain")
    endif()
    set(VELMOR_BITS 32)  # the deliverable set it stands in for
endif()
set(VELMOR_PLATFORM ${VELMOR_OS}${VELMOR_BITS})
message(STATUS "Velmor platform: ${VELMOR_PLATFORM}")
if(VELMOR_X86_TWIN)
    message(STATUS "Velmor: a 64-bit twin of the ${VELMOR_PLATFORM} build, with the ${VELMOR_ADDIN_PLATFORM} add-in")
endif()
