# The release package for Windows, with both architectures: `cmake --build
# --preset windows --target package` (or the windows64 preset's, which packs
# the same) writes build/windows/package/Vesmer-VERSION-windows.zip with
#   bin/x86/  VesmerLib.dll, Colvane.dll and its Colvane.propdesc, vesmer.exe of
#             the 32-bit x86 build
#   bin/x64/  the same three of the 64-bit x64 build
#             (each finds VesmerLib.dll beside it)
#   lib/x86/, lib/x64/  VesmerLib.lib (import library) of each
#   lib/      VesmerLib.def (the same exports on both)
#   include/  vesmerlib.h
#   vesmer-settings.reg, README.md
# Each build installs its own architecture's folders; the zip is packed from
# both build folders (CPack installs each), so both must have been built.
# Included from cli/CMakeLists.txt, where every target it packs is known.

if(NOT WIN32)
    return()
endif()

# This build's folder in bin/ and lib/ (the package test reads it too).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VESMER_PACKAGE_ARCH x64 CACHE INTERNAL "")
    set(partner_preset windows)
else()
    set(VESMER_PACKAGE_ARCH x86 CACHE INTERNAL "")
    set(partner_preset windows64)
endif()
set(VESMER_PACKAGE_PARTNER_BUILD ${CMAKE_BINARY_DIR}/../${partner_preset} CACHE PATH
    "The build folder of the other Windows architecture, packed into the same zip")
get_filename_component(partner_build ${VESMER_PACKAGE_PARTNER_BUILD} ABSOLUTE)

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
    RUNTIME DESTINATION bin/${VESMER_PACKAGE_ARCH}
    ARCHIVE DESTINATION lib COMPONENT none
    LIBRARY DESTINATION bin/${VESMER_PACKAGE_ARCH})
if(TARGET colvane)
    install(FILES ${PROJECT_SOURCE_DIR}/src/columns/Colvane.propdesc DESTINATION bin/${VESMER_PACKAGE_ARCH})
endif()
install(FILES $<TARGET_LINKER_FILE:vesmerlib> DESTINATION lib/${VESMER_PACKAGE_ARCH} RENAME VesmerLib.lib)
install(FILES ${VESMER_DEF_FILE} DESTINATION lib RENAME VesmerLib.def)
install(FILES ${PROJECT_SOURCE_DIR}/include/vesmerlib.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/vesmer-settings.reg ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Vesmer)
set(CPACK_PACKAGE_VENDOR Vesmer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME Vesmer-${PROJECT_VERSION}-windows)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The programs are built with debug information; the package ships without
# (each build's install script strips with its own toolchain's strip).
set(CPACK_STRIP_FILES ON)
# Only what the rules above install, of this build and of the other
# architecture's: no test program or library of others. The files both
# install (header, .def, README, .reg) come from the same sources.
set(CPACK_INSTALL_CMAKE_PROJECTS
    ${CMAKE_BINARY_DIR} ${PROJECT_NAME} Unspecified /
    ${partner_build} ${PROJECT_NAME} Unspecified /)
include(CPack)
