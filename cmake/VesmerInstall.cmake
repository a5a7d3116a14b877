# What `cmake --install` puts in place on Linux, and the .deb of it
# (`cpack -G DEB` in the build folder):
#   lib/libvesmerlib.so.1.0.0 (SONAME libvesmerlib.so.1), libvesmerlib.so
#   include/vesmerlib.h, lib/pkgconfig/vesmerlib.pc, lib/cmake/VesmerLib/
#   bin/vesmer, bin/rdfdbd (finding the library through $ORIGIN/../lib)
#   share/man/man1/vesmer.1 rdfdbd.1, share/bash-completion/completions/
#   share/doc/Vesmer/ (README, CLI.md, PATHS.md)
# The Windows package is made by VesmerPackage.cmake.

if(WIN32 OR VESMER_FUZZ OR NOT TARGET vesmerlib)
    return()
endif()
include(GNUInstallDirs)

set_target_properties(vesmerlib PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
set(VESMER_LIBRARY_SONAME libvesmerlib.so.${PROJECT_VERSION_MAJOR})
set(VESMER_LIBRARY_FILE libvesmerlib.so.${PROJECT_VERSION})
file(WRITE ${PROJECT_BINARY_DIR}/version.txt "vesmer ${PROJECT_VERSION}")

# Installed programs find the library beside them in the tree, wherever it
# is unpacked; nothing points into the build folder.
file(RELATIVE_PATH bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(installed_programs vesmer)
if(TARGET rdfdbd)
    list(APPEND installed_programs rdfdbd)
endif()
set_target_properties(${installed_programs} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")

install(TARGETS vesmerlib
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/vesmerlib.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS ${installed_programs} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# Both files find the tree from where they lie, so that it may be moved.
file(RELATIVE_PATH VESMER_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VESMER_PC_TO_PREFIX "${VESMER_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/vesmerlib.pc.in ${PROJECT_BINARY_DIR}/install/vesmerlib.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/vesmerlib.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT development)
set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/VesmerLib)
file(RELATIVE_PATH VESMER_CONFIG_TO_PREFIX /${config_dir} /)
configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/VesmerLibConfig.cmake.in
               ${PROJECT_BINARY_DIR}/install/VesmerLibConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/VesmerLibConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/VesmerLibConfig.cmake
              ${PROJECT_BINARY_DIR}/install/VesmerLibConfigVersion.cmake
        DESTINATION ${config_dir} COMPONENT development)

# Man pages and completion, made from the programs' own help texts.
set(generated ${PROJECT_BINARY_DIR}/install)
add_custom_command(OUTPUT ${generated}/vesmer.1 ${generated}/vesmer.bash
    COMMAND ${CMAKE_COMMAND} -DSELF=ON -DPROGRAM=$<TARGET_FILE:vesmer> -DMAN=${generated}/vesmer.1
            -DCOMPLETION=${generated}/vesmer.bash -P ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake
    DEPENDS vesmer ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake VERBATIM)
set(help_outputs ${generated}/vesmer.1 ${generated}/vesmer.bash)
if(TARGET rdfdbd)
    add_custom_command(OUTPUT ${generated}/rdfdbd.1 ${generated}/rdfdbd.bash
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:rdfdbd> -DNAME=rdfdbd -DVERSION=${PROJECT_VERSION}
                "-DSUMMARY=a development RDFDB server" -DMAN=${generated}/rdfdbd.1
                -DCOMPLETION=${generated}/rdfdbd.bash -DREADME=${PROJECT_SOURCE_DIR}/server/README.md
                "-DSECTIONS=Users;Commands;Dump, restore, backup" -P ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake
        DEPENDS rdfdbd ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake ${PROJECT_SOURCE_DIR}/server/README.md
        VERBATIM)
    list(APPEND help_outputs ${generated}/rdfdbd.1 ${generated}/rdfdbd.bash)
endif()
add_custom_target(vesmer_help_pages ALL DEPENDS ${help_outputs})
foreach(program IN LISTS installed_programs)
    install(FILES ${generated}/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
    install(FILES ${generated}/${program}.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program} COMPONENT runtime)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/CLI.md ${PROJECT_SOURCE_DIR}/docs/PATHS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesmer)
set(CPACK_PACKAGE_VENDOR Vesmer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "VesmerLib, the vesmer command line and the rdfdbd development server")
set(CPACK_PACKAGE_CONTACT "Vesmer maintainers <maintainers@vesmer.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are computed from the shared libraries the packaged
# programs and library need (dpkg-shlibdeps); the package's own library is
# found in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS .${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
