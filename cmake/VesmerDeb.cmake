# The Debian packages (`cpack -G DEB` in the build folder), one per install
# component of VesmerInstall.cmake, as Debian splits a library:
#   libvesmerlib1     the shared library; its shlibs, an ldconfig trigger
#   libvesmerlib-dev  what a program needs to build against it
#   vesmer            the command line
#   rdfdbd            the server, its systemd unit and environment file (a
#                     conffile); its postinst makes the rdfdbd system user
#                     and gives it /var/lib/rdfdbd
# Each holds its copyright file and the changelog under
# /usr/share/doc/PACKAGE. Their dependencies are computed: on the system's
# libraries by dpkg-shlibdeps, on each other from the components'.
# The Debian-only files are left out of a plain `cmake --install`.

set(deb_source ${PROJECT_SOURCE_DIR}/packaging/linux)
set(deb_components library development tool)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libvesmerlib${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvesmerlib-dev)
set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vesmer)
if(TARGET rdfdbd)
    list(APPEND deb_components server)
    set(CPACK_DEBIAN_SERVER_PACKAGE_NAME rdfdbd)
endif()

add_custom_command(OUTPUT ${generated}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${deb_source}/changelog ${generated}/changelog
    COMMAND ${VESMER_GZIP} -9nf ${generated}/changelog
    DEPENDS ${deb_source}/changelog VERBATIM)
add_custom_target(vesmer_deb_changelog ALL DEPENDS ${generated}/changelog.gz)
foreach(component IN LISTS deb_components)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${deb_source}/copyright ${generated}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
if(TARGET rdfdbd)
    install(FILES ${deb_source}/rdfdbd.service DESTINATION /lib/systemd/system COMPONENT server EXCLUDE_FROM_ALL)
    install(FILES ${deb_source}/rdfdbd.env DESTINATION /etc/rdfdbd COMPONENT server EXCLUDE_FROM_ALL)
    install(DIRECTORY DESTINATION /var/lib/rdfdbd COMPONENT server EXCLUDE_FROM_ALL)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vesmer)
set(CPACK_PACKAGE_VENDOR Vesmer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vesmer maintainers <maintainers@vesmer.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${deb_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE vesmer)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_TOOL_DEPENDS library)
# dpkg-shlibdeps finds libvesmerlib.so.1, which the tool needs, where CPack
# has staged the library's package; the dependency on that package comes
# from the components' above.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ../library${CPACK_PACKAGING_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})

set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${deb_source}/deb/libvesmerlib1/triggers
    ${deb_source}/deb/libvesmerlib1/postinst ${deb_source}/deb/libvesmerlib1/postrm)
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "client of RDFDB servers and reader of Vesmer media metadata
VesmerLib connects to an RDFDB server, logs in and runs its commands, and
evaluates paths over the catalogue's statements to find the metadata of a
media file: its title, artist, album and the other values Vesmer shows.
.
This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "client of RDFDB servers and reader of Vesmer media metadata (development)
VesmerLib connects to an RDFDB server, logs in and runs its commands, and
evaluates paths over the catalogue's statements to find the metadata of a
media file.
.
This package holds what a program needs to be built against the library:
the header vesmerlib.h, the pkg-config file vesmerlib.pc and the CMake
package VesmerLib (target VesmerLib::VesmerLib).")

set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOL_DESCRIPTION "command line for the Vesmer metadata of media files
vesmer reads and changes the Vesmer metadata that an RDFDB server holds
for media files: it gets values along paths, puts, removes and sets them,
lists folders, and imports and exports RDF files. Its output is an aligned
table, tab-separated text or JSON.")

set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION database)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${deb_source}/deb/rdfdbd/postinst ${deb_source}/deb/rdfdbd/postrm
    ${deb_source}/deb/rdfdbd/conffiles)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "RDFDB server for Vesmer's catalogues
rdfdbd serves RDF databases to vesmer and VesmerLib over the RDFDB text
protocol: users with salted password hashes, selects, inserts and deletes,
kept in memory, in SQLite or in PostgreSQL with read replicas.
.
The package runs it as a systemd service under its own user, its store in
/var/lib/rdfdbd and its arguments in /etc/rdfdbd/rdfdbd.env. The service
is enabled once there is a users file: rdfdbd passwd --users
/etc/rdfdbd/users --admin NAME, chown rdfdbd: /etc/rdfdbd/users, then
systemctl enable --now rdfdbd.")
include(CPack)
