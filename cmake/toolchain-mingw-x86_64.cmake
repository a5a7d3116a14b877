# 64-bit x64 Windows; its tests run under 64-bit Wine (wine-run.sh takes the
# architecture from this file's name in the build folder's cache).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
