# GoogleTest and GoogleMock, built from their sources with the build's own
# compiler and flags, so that the Windows build and the sanitizer builds get
# matching copies. The sources are taken from VESMER_GOOGLETEST_SOURCE_DIR,
# by default the first of $GOOGLETEST_SOURCE_DIR and the places distributions
# install them (/usr/src/googletest: Debian's and Ubuntu's googletest
# package). Included once, by whichever build comes first (the whole tree,
# or the server on its own).
include_guard(GLOBAL)
find_path(VESMER_GOOGLETEST_SOURCE_DIR
    NAMES googletest/CMakeLists.txt
    HINTS ENV GOOGLETEST_SOURCE_DIR
    PATHS /usr/src/googletest /usr/local/src/googletest /usr/share/googletest
    DOC "GoogleTest's source tree (the folder holding googletest/ and googlemock/)"
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VESMER_GOOGLETEST_SOURCE_DIR)
    message(FATAL_ERROR "GoogleTest's sources were not found: set VESMER_GOOGLETEST_SOURCE_DIR "
                        "to the folder that holds googletest/ and googlemock/ (or build without the tests)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${VESMER_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
