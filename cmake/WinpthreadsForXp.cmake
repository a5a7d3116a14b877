# The 32-bit build links its own copy of winpthreads (the thread library
# under libstdc++, linked in statically), made at configure time: its one
# call of a function newer than Windows XP, GetTickCount64 (for the time
# limits of its waits), goes to vesmerTickCount64 instead
# (src/common/tick_count_win32.cpp, compiled into the copy), which falls
# back to GetTickCount where GetTickCount64 is missing. Without it every
# 32-bit binary would import GetTickCount64, and the loader of Windows XP
# and Server 2003 refuses to start a program or load a DLL with an import
# it cannot find. The -L puts the copy before the toolchain's.
# Included from the top-level CMakeLists.txt for the 32-bit Windows build.

set(winpthreads_dir ${CMAKE_BINARY_DIR}/winpthreads-xp)
set(tick_count_source ${PROJECT_SOURCE_DIR}/src/common/tick_count_win32.cpp)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libpthread.a
                OUTPUT_VARIABLE toolchain_winpthreads OUTPUT_STRIP_TRAILING_WHITESPACE)
file(MAKE_DIRECTORY ${winpthreads_dir})
execute_process(
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -O2 -D_WIN32_WINNT=0x0501 -DWINVER=0x0501
            -c ${tick_count_source} -o ${winpthreads_dir}/tick_count.obj
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(
    COMMAND ${CMAKE_OBJCOPY} --redefine-sym __imp__GetTickCount64@0=_vesmerTickCount64Entry
            ${toolchain_winpthreads} ${winpthreads_dir}/libpthread.a
    COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_AR} rs ${winpthreads_dir}/libpthread.a ${winpthreads_dir}/tick_count.obj
                COMMAND_ERROR_IS_FATAL ANY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tick_count_source}
                                                             ${PROJECT_SOURCE_DIR}/src/common/tick_count.h)
add_link_options(-L${winpthreads_dir})
