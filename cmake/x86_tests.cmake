# How the tests of a Linux x86 build run: natively where the kernel runs x86 programs, under
# qemu-user's emulation where it does not. VELMOR_X86_TESTS says which (auto: ask the kernel);
# "emulated" takes the emulated road on any machine, so that road can be tried anywhere.
# Emulated, qemu-i386 is the tests' emulator, and it also starts the programs of this build
# that the tests start themselves (VELMOR_PROGRAM_RUNNER: the Chrome host, the browser
# stand-in of the version probe): such a kernel cannot start them directly.
set(VELMOR_PROGRAM_RUNNER "")
if(WIN32 OR NOT VELMOR_BITS EQUAL 32)
    return()
endif()
set(VELMOR_X86_TESTS auto CACHE STRING "How the x86 tests run: auto, native or emulated")
set_property(CACHE VELMOR_X86_TESTS PROPERTY STRINGS auto native emulated)

set(_velmor_x86_tests ${VELMOR_X86_TESTS})
if(_velmor_x86_tests STREQUAL "auto")
    execute_process(COMMAND ${PROJECT_SOURCE_DIR}/tools/runs_32bit.sh RESULT_VARIABLE _runs
                    OUTPUT_QUIET ERROR_QUIET)
    if(_runs EQUAL 0)
        set(_velmor_x86_tests native)
    else()
        set(_velmor_x86_tests emulated)
    endif()
elseif(NOT _velmor_x86_tests MATCHES "^(native|emulated)$")
    message(FATAL_ERROR "VELMOR_X86_TESTS is auto, native or emulated, not ${VELMOR_X86_TESTS}")
endif()
message(STATUS "Velmor: the x86 tests run ${_velmor_x86_tests}")

if(_velmor_x86_tests STREQUAL "emulated")
    find_program(VELMOR_QEMU_I386 qemu-i386)
    if(NOT VELMOR_QEMU_I386)
        message(FATAL_ERROR "the emulated x86 tests need qemu-i386 (tools/setup.sh linux32)")
    endif()
    # It finds the i386 libraries in the machine's own root (Debian's multiarch).
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELMOR_QEMU_I386})
    set(VELMOR_PROGRAM_RUNNER ${VELMOR_QEMU_I386})
else()
    unset(CMAKE_CROSSCOMPILING_EMULATOR)
endif()
