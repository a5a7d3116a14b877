# Helpers for the test folders.
#
# vesmer_add_gtest(NAME source... [LIBS lib...]) builds one GoogleTest
# program and registers it as one CTest test. On the Windows build CTest
# runs it through Wine (CMAKE_CROSSCOMPILING_EMULATOR).

macro(vesmer_use_googletest)
    if(NOT TARGET gtest)
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
        add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endif()
endmacro()

function(vesmer_add_gtest name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS" ${ARGN})
    vesmer_use_googletest()
    add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest gmock gtest_main)
    if(WIN32)
        target_link_libraries(${name} PRIVATE ws2_32)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()

# vesmer_add_folder_tests(NAME) makes one test program NAME of every *.cpp
# in the calling folder, linked with the library's internals and the test
# support library (the scripted peer) when it exists.
function(vesmer_add_folder_tests name)
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(libs vesmer_internal)
    if(TARGET vesmer_test_support)
        list(APPEND libs vesmer_test_support)
    endif()
    vesmer_add_gtest(${name} ${sources} LIBS ${libs} ${ARGN})
endfunction()
