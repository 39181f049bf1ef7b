# Checks that read a deliverable without running it (its exports and imports): ordinary tests
# labelled "static", and also written into a test folder that holds nothing else,
# <build>/static-tests, for a machine that cannot run the build's programs: there the other
# tests cannot even be listed (their discovery runs them), and `ctest --test-dir` on that
# folder still checks the deliverable itself.
#   velmor_static_test(NAME name LABELS labels... COMMAND command args...)
# An argument may not hold a semicolon: lists travel as commas.
function(velmor_static_test)
    cmake_parse_arguments(arg "" "NAME" "LABELS;COMMAND" ${ARGN})
    add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND})
    set_tests_properties(${arg_NAME} PROPERTIES LABELS "${arg_LABELS};static")
    set(line "add_test([==[${arg_NAME}]==]")
    foreach(word IN LISTS arg_COMMAND)
        string(APPEND line " [==[${word}]==]")
    endforeach()
    string(APPEND line ")\nset_tests_properties([==[${arg_NAME}]==] PROPERTIES LABELS static)\n")
    set_property(GLOBAL APPEND_STRING PROPERTY VELMOR_STATIC_TEST_LINES "${line}")
endfunction()

# Writes the folder; called once, after every test is known.
function(velmor_write_static_tests)
    get_property(lines GLOBAL PROPERTY VELMOR_STATIC_TEST_LINES)
    file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/static-tests/CTestTestfile.cmake CONTENT "${lines}")
endfunction()
