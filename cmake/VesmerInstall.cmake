# What `cmake --install` puts in place on Linux, by install component:
#   library      lib/libvesmerlib.so.1.0.0 (SONAME libvesmerlib.so.1)
#   development  lib/libvesmerlib.so, include/vesmerlib.h,
#                lib/pkgconfig/vesmerlib.pc, lib/cmake/VesmerLib/
#   tool         bin/vesmer (finding the library through $ORIGIN/../lib),
#                share/man/man1/vesmer.1.gz, its bash completion,
#                share/doc/Vesmer/ (README, CLI.md, PATHS.md)
#   server       bin/rdfdbd, share/man/man1/rdfdbd.1.gz, its completion
# The Debian packages of them are made by VesmerDeb.cmake, the Windows
# package by VesmerPackage.cmake.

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
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/vesmerlib.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS vesmer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
if(TARGET rdfdbd)
    install(TARGETS rdfdbd RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
endif()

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

# Man pages and completion, made from the programs' own help texts; the
# pages installed gzip'd at most compression without a time stamp, as man
# reads them and Debian wants them.
find_program(VESMER_GZIP gzip REQUIRED)
set(generated ${PROJECT_BINARY_DIR}/install)
add_custom_command(OUTPUT ${generated}/vesmer.1 ${generated}/vesmer.1.gz ${generated}/vesmer.bash
    COMMAND ${CMAKE_COMMAND} -DSELF=ON -DPROGRAM=$<TARGET_FILE:vesmer> -DMAN=${generated}/vesmer.1
            -DCOMPLETION=${generated}/vesmer.bash -P ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake
    COMMAND ${VESMER_GZIP} -9nkf ${generated}/vesmer.1
    DEPENDS vesmer ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake VERBATIM)
set(help_outputs ${generated}/vesmer.1.gz ${generated}/vesmer.bash)
set(vesmer_component tool)
if(TARGET rdfdbd)
    add_custom_command(OUTPUT ${generated}/rdfdbd.1 ${generated}/rdfdbd.1.gz ${generated}/rdfdbd.bash
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:rdfdbd> -DNAME=rdfdbd -DVERSION=${PROJECT_VERSION}
                "-DSUMMARY=a development RDFDB server" -DMAN=${generated}/rdfdbd.1
                -DCOMPLETION=${generated}/rdfdbd.bash -DREADME=${PROJECT_SOURCE_DIR}/server/README.md
                "-DSECTIONS=Users;Commands;Dump, restore, backup" -P ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake
        COMMAND ${VESMER_GZIP} -9nkf ${generated}/rdfdbd.1
        DEPENDS rdfdbd ${PROJECT_SOURCE_DIR}/cmake/help-to-man.cmake ${PROJECT_SOURCE_DIR}/server/README.md
        VERBATIM)
    list(APPEND help_outputs ${generated}/rdfdbd.1.gz ${generated}/rdfdbd.bash)
    set(rdfdbd_component server)
endif()
add_custom_target(vesmer_help_pages ALL DEPENDS ${help_outputs})
foreach(program IN LISTS installed_programs)
    install(FILES ${generated}/${program}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
            COMPONENT ${${program}_component})
    install(FILES ${generated}/${program}.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${program} COMPONENT ${${program}_component})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/CLI.md ${PROJECT_SOURCE_DIR}/docs/PATHS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)

include(${CMAKE_CURRENT_LIST_DIR}/VesmerDeb.cmake)
