# The identifier of the extension that the Chrome host admits: the cache variable
# VELMOR_EXTENSION_ID (32 letters a to p, as the browser shows it), by default the test
# extension's. That one is derived from the public key in its manifest so that the two cannot
# drift apart: the first 32 hex digits of the SHA-256 of the DER key, each digit mapped 0-9a-f
# to a-p. Sets VELMOR_TEST_EXTENSION_ID, VELMOR_EXTENSION_ID and VELMOR_ALLOWED_ORIGIN.
set(VELMOR_EXTENSION_MANIFEST ${PROJECT_SOURCE_DIR}/tests/e2e/extension/manifest.json)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${VELMOR_EXTENSION_MANIFEST})
file(READ ${VELMOR_EXTENSION_MANIFEST} _manifest)
string(JSON _key GET "${_manifest}" key)
# CMake cannot decode base64, so the key's digest comes from openssl.
find_program(OPENSSL_PROGRAM openssl REQUIRED)
execute_process(
    COMMAND ${CMAKE_COMMAND} -E echo_append "${_key}"
    COMMAND ${OPENSSL_PROGRAM} base64 -d -A
    COMMAND ${OPENSSL_PROGRAM} dgst -sha256 -hex
    OUTPUT_VARIABLE _digest RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "could not hash the extension key")
endif()
string(REGEX REPLACE "^.*= *" "" _digest "${_digest}")
string(SUBSTRING "${_digest}" 0 32 _hex)
set(_id "")
string(LENGTH "${_hex}" _n)
math(EXPR _last "${_n} - 1")
foreach(i RANGE ${_last})
    string(SUBSTRING "${_hex}" ${i} 1 _digit)
    string(FIND "0123456789abcdef" "${_digit}" _value)
    string(SUBSTRING "abcdefghijklmnop" ${_value} 1 _letter)
    string(APPEND _id "${_letter}")
endforeach()
set(VELMOR_TEST_EXTENSION_ID ${_id})

# A cache still holding the default of an earlier key follows the key.
if(DEFINED CACHE{VELMOR_EXTENSION_ID} AND DEFINED CACHE{_VELMOR_DEFAULT_EXTENSION_ID}
   AND "$CACHE{VELMOR_EXTENSION_ID}" STREQUAL "$CACHE{_VELMOR_DEFAULT_EXTENSION_ID}")
    unset(VELMOR_EXTENSION_ID CACHE)
endif()
set(_VELMOR_DEFAULT_EXTENSION_ID ${VELMOR_TEST_EXTENSION_ID} CACHE INTERNAL "")
set(VELMOR_EXTENSION_ID ${VELMOR_TEST_EXTENSION_ID} CACHE STRING
    "Identifier of the one extension the Chrome host admits (32 letters a to p; default: the test extension's)")

string(LENGTH "${VELMOR_EXTENSION_ID}" _length)
if(NOT _length EQUAL 32 OR NOT VELMOR_EXTENSION_ID MATCHES "^[a-p]+$")
    # A refused value must not stay in the cache, or every later configure (and the demo)
    # would fail on it: the cache goes back to the last value accepted here, or to none,
    # which is the default.
    set(_refused "${VELMOR_EXTENSION_ID}")
    set(_default "${VELMOR_TEST_EXTENSION_ID} (the test extension's)")
    if(DEFINED CACHE{_VELMOR_ACCEPTED_EXTENSION_ID})
        set_property(CACHE VELMOR_EXTENSION_ID PROPERTY VALUE "$CACHE{_VELMOR_ACCEPTED_EXTENSION_ID}")
        set(_kept "the earlier $CACHE{_VELMOR_ACCEPTED_EXTENSION_ID}; the default is ${_default}")
    else()
        unset(VELMOR_EXTENSION_ID CACHE)
        set(_kept "the default, ${_default}")
    endif()
    message(FATAL_ERROR "VELMOR_EXTENSION_ID is \"${_refused}\": an extension's identifier is "
                        "32 letters from a to p (chrome://extensions shows it). The cache keeps "
                        "${_kept}.")
endif()
# Only a value of one's own is remembered: a default follows the key, as above.
if(VELMOR_EXTENSION_ID STREQUAL VELMOR_TEST_EXTENSION_ID)
    unset(_VELMOR_ACCEPTED_EXTENSION_ID CACHE)
else()
    set(_VELMOR_ACCEPTED_EXTENSION_ID ${VELMOR_EXTENSION_ID} CACHE INTERNAL "")
endif()
set(VELMOR_ALLOWED_ORIGIN "chrome-extension://${VELMOR_EXTENSION_ID}/")
if(VELMOR_EXTENSION_ID STREQUAL VELMOR_TEST_EXTENSION_ID)
    message(STATUS "Allowed origin: ${VELMOR_ALLOWED_ORIGIN} (the test extension)")
else()
    message(STATUS "Allowed origin: ${VELMOR_ALLOWED_ORIGIN} (not the test extension: the "
                   "browser test is skipped and the demo runs only with --no-browser)")
endif()
