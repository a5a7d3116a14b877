# What the Windows package holds beyond the built programs and library:
# the documents its README points to, the Explorer-less check tool, the
# settings window and the README for Windows users. Included from the top-level CMakeLists.txt once
# every target (columns_host is built in tools/) is known; packed by the
# CPack set up in VesmerPackage.cmake, from both architectures' builds.

if(NOT WIN32)
    return()
endif()

install(FILES ${PROJECT_SOURCE_DIR}/docs/colvane.md ${PROJECT_SOURCE_DIR}/docs/CLI.md
              ${PROJECT_SOURCE_DIR}/docs/PATHS.md ${PROJECT_SOURCE_DIR}/docs/settings-window.png
        DESTINATION docs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/README-Windows.md DESTINATION .)
if(TARGET columns_host)
    install(PROGRAMS $<TARGET_FILE:columns_host> DESTINATION bin/${VESMER_PACKAGE_ARCH})
endif()
if(TARGET vesmer_settings)
    install(PROGRAMS $<TARGET_FILE:vesmer_settings> DESTINATION bin/${VESMER_PACKAGE_ARCH})
endif()
