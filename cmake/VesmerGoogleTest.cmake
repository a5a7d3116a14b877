# GoogleTest and GoogleMock, built from Debian's sources (/usr/src/googletest)
# with the build's own compiler and flags, so that the Windows build and the
# sanitizer builds get matching copies. Included once, by whichever build
# comes first (the whole tree, or the server on its own).
include_guard(GLOBAL)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
