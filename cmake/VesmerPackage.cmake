# The release package for Windows: `cmake --build --preset windows --target
# package` writes build/windows/package/Vesmer-VERSION-win32.zip with
#   bin/      VesmerLib.dll, Colvane.dll and its Colvane.propdesc, vesmer.exe (each
#             finds VesmerLib.dll beside it)
#   lib/      VesmerLib.lib (import library), VesmerLib.def
#   include/  vesmerlib.h
#   vesmer-settings.reg, README.md
# Included from cli/CMakeLists.txt, where every target it packs is known.

if(NOT WIN32)
    return()
endif()

# Packing only copies what is built: it never starts a build itself (the
# package test packs while other tests run).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(packed_targets vesmerlib vesmer)
if(TARGET colvane)
    list(APPEND packed_targets colvane)
endif()
# The toolchain's import libraries are left out of the package (component
# "none"); the one import library shipped gets its Windows name below.
install(TARGETS ${packed_targets}
    RUNTIME DESTINATION bin
    ARCHIVE DESTINATION lib COMPONENT none
    LIBRARY DESTINATION bin)
if(TARGET colvane)
    install(FILES ${PROJECT_SOURCE_DIR}/src/columns/Colvane.propdesc DESTINATION bin)
endif()
install(FILES $<TARGET_LINKER_FILE:vesmerlib> DESTINATION lib RENAME VesmerLib.lib)
install(FILES ${VESMER_DEF_FILE} DESTINATION lib RENAME VesmerLib.def)
install(FILES ${PROJECT_SOURCE_DIR}/include/vesmerlib.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vesmer-settings.reg ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Vesmer)
set(CPACK_PACKAGE_VENDOR Vesmer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Vesmer-${PROJECT_VERSION}-win32)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The programs are built with debug information; the package ships without.
set(CPACK_STRIP_FILES ON)
# Only what the rules above install: no test program or library of others.
set(CPACK_INSTALL_CMAKE_PROJECTS ${CMAKE_BINARY_DIR} ${PROJECT_NAME} Unspecified /)
include(CPack)
