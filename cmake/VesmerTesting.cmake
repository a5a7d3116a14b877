# Helpers for the test folders.
#
# vesmer_add_gtest(NAME source... [LIBS lib...] [TIMEOUT seconds]
#                  [PROPERTIES name value...]) builds one
# GoogleTest program and registers each of its cases as a CTest test named
# NAME.Suite.Case, so that a failure names its case; TIMEOUT (60 s
# unless given) and PROPERTIES apply to every case. The cases are listed
# when CTest runs, not at build time; on the Windows build both the listing
# and the cases run through Wine (CMAKE_CROSSCOMPILING_EMULATOR); the first
# listing may wait for the build's Wine prefix to be made, hence the long
# discovery timeout.
include(${CMAKE_CURRENT_LIST_DIR}/VesmerGoogleTest.cmake)

function(vesmer_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;PROPERTIES" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 60)
    endif()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vesmer_warnings gmock gtest_main)
    gtest_discover_tests(${name}
        TEST_PREFIX "${name}."
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${ARG_PROPERTIES})
endfunction()
