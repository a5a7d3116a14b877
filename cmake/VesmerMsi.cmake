# The Windows Installer packages: `cmake --build --preset windows64 --target
# msi` writes build/windows64/package/Vesmer-VERSION-x64.msi (the x64 and
# the x86 programs, so the x86 build must have been built too), `--preset
# windows --target msi` build/windows/package/Vesmer-VERSION-x86.msi (32-bit
# Windows, XP SP3 included). cmake/build-msi.cmake does the work with wixl
# and msibuild (Debian's msitools); the settings it reads are written to
# package/msi-settings.cmake, which the package tests use too.
# Included from the top-level CMakeLists.txt once every target is known.

if(NOT WIN32 OR NOT TARGET colvane OR NOT TARGET columns_host)
    return()
endif()
find_program(VESMER_WIXL wixl)
find_program(VESMER_MSIBUILD msibuild)
if(NOT VESMER_WIXL OR NOT VESMER_MSIBUILD)
    message(STATUS "wixl or msibuild not found (Debian: msitools, wixl): no msi target")
    return()
endif()

set(msi_builds ${CMAKE_BINARY_DIR})
if(VESMER_PACKAGE_ARCH STREQUAL "x64")
    get_filename_component(partner_build ${VESMER_PACKAGE_PARTNER_BUILD} ABSOLUTE)
    list(APPEND msi_builds ${partner_build})
endif()
set(VESMER_MSI_SETTINGS ${CMAKE_BINARY_DIR}/package/msi-settings.cmake CACHE INTERNAL "")
set(VESMER_MSI_FILE ${CMAKE_BINARY_DIR}/package/Vesmer-${PROJECT_VERSION}-${VESMER_PACKAGE_ARCH}.msi)
# A value given with -D on the script's command line wins over these.
set(msi_work ${CMAKE_BINARY_DIR}/package/msi-${VESMER_PACKAGE_ARCH})
file(CONFIGURE OUTPUT ${VESMER_MSI_SETTINGS} @ONLY CONTENT [[
set(default_WIXL "@VESMER_WIXL@")
set(default_MSIBUILD "@VESMER_MSIBUILD@")
set(default_ARCH @VESMER_PACKAGE_ARCH@)
set(default_VERSION @PROJECT_VERSION@)
set(default_SOURCE "@PROJECT_SOURCE_DIR@")
set(default_BUILDS "@msi_builds@")
set(default_WORK "@msi_work@")
set(default_OUTPUT "@VESMER_MSI_FILE@")
foreach(setting WIXL MSIBUILD ARCH VERSION SOURCE BUILDS WORK OUTPUT)
    if(NOT DEFINED ${setting})
        set(${setting} "${default_${setting}}")
    endif()
endforeach()
]])
add_custom_target(msi
    COMMAND ${CMAKE_COMMAND} -DSETTINGS=${VESMER_MSI_SETTINGS} -P ${PROJECT_SOURCE_DIR}/cmake/build-msi.cmake
    DEPENDS colvane vesmerlib vesmer columns_host vesmer_setup_actions vesmer_settings
    COMMENT "Building ${VESMER_MSI_FILE}"
    VERBATIM)
