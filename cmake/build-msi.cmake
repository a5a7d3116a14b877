# Builds the Windows Installer package of one architecture with wixl and
# msibuild (msitools):
#   cmake -DWIXL=... -DMSIBUILD=... -DARCH=x86|x64 -DVERSION=1.0.0
#         -DSOURCE=<project> -DBUILDS=<build>[;<partner build>] -DWORK=<folder>
#         -DOUTPUT=<file.msi> -P build-msi.cmake
# or -DSETTINGS=<build>/package/msi-settings.cmake (VesmerMsi.cmake), which
# supplies every value not given.
# The x64 package installs the x64 programs into Program Files\Vesmer and the
# x86 ones (BUILDS' second folder) into Program Files (x86)\Vesmer; the x86
# package installs the x86 ones on 32-bit Windows. Each build's own install
# rules (VesmerPackage.cmake) stage its files, stripped.
#
# What wixl 0.101 cannot write is added to its package with SQL: the
# registry rows of Colvane's classes, generated from
# src/columns/fixed_registry_rows.cpp; the custom actions that call
# Colvane.dll's installer entry points (deferred, elevated, each with its
# rollback) at explicit places of the sequence, since wixl places relative
# ones wrongly; and RemoveExistingProducts, which it puts where Windows
# refuses it (error 2613).

if(DEFINED SETTINGS)
    include(${SETTINGS})
endif()
foreach(variable WIXL MSIBUILD ARCH VERSION SOURCE BUILDS WORK OUTPUT)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "build-msi.cmake needs -D${variable}=...")
    endif()
endforeach()

# Fixed forever: the product families, and the namespace of the component
# GUIDs (each derived from its architecture and name, so that the same
# component keeps its GUID from build to build and the two architectures'
# components differ).
set(upgrade_code_x64 "{6F1D3C52-8A47-4E0B-9D2A-3B7C5E81F064}")
set(upgrade_code_x86 "{2B9E6A14-5C3D-4F87-A1E0-7D4C9B2F3086}")
set(component_namespace "4a6c2f0e-93b1-4d57-8e2a-c15b7f9d3e21")

if(ARCH STREQUAL "x64")
    set(architectures x64 x86)
    set(wixl_arch x64)
else()
    set(architectures x86)
    set(wixl_arch x86)
endif()
list(LENGTH BUILDS build_count)
list(LENGTH architectures architecture_count)
if(NOT build_count EQUAL architecture_count)
    message(FATAL_ERROR "the ${ARCH} package needs ${architecture_count} build folders, got: ${BUILDS}")
endif()

file(REMOVE_RECURSE ${WORK})
set(stage ${WORK}/stage)
foreach(build IN LISTS BUILDS)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${stage} --strip
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "staging ${build} failed")
    endif()
endforeach()
# The custom actions' DLL of the package's own architecture (not installed).
list(GET BUILDS 0 own_build)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${own_build} --prefix ${stage} --strip --component msi_actions
                OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed OR NOT EXISTS ${stage}/actions/VesmerSetup.dll)
    message(FATAL_ERROR "staging VesmerSetup.dll of ${own_build} failed")
endif()

set(programs Colvane.dll Colvane.propdesc VesmerLib.dll vesmer.exe columns_host.exe)
foreach(architecture IN LISTS architectures)
    foreach(program IN LISTS programs)
        if(NOT EXISTS ${stage}/bin/${architecture}/${program})
            message(FATAL_ERROR "bin/${architecture}/${program} is missing: build the Windows preset of ${architecture}")
        endif()
    endforeach()
endforeach()

function(component_guid out architecture name)
    string(UUID guid NAMESPACE ${component_namespace} NAME "${architecture}/${name}" TYPE SHA1 UPPER)
    set(${out} "{${guid}}" PARENT_SCOPE)
endfunction()

# One component per program (the first file is its key path).
set(component_files_Colvane Colvane.dll Colvane.propdesc)
set(component_files_VesmerLib VesmerLib.dll)
set(component_files_vesmer vesmer.exe)
set(component_files_columns_host columns_host.exe)
set(component_names Colvane VesmerLib vesmer columns_host)

set(directories "")
set(component_refs "")
foreach(architecture IN LISTS architectures)
    if(architecture STREQUAL "x64")
        set(folder ProgramFiles64Folder)
        set(win64 " Win64=\"yes\"")
    else()
        set(folder ProgramFilesFolder)
        set(win64 "")
    endif()
    set(components "")
    foreach(name IN LISTS component_names)
        component_guid(guid ${architecture} ${name})
        string(APPEND components "          <Component Id=\"${name}_${architecture}\" Guid=\"${guid}\"${win64}>\n")
        set(key_path " KeyPath=\"yes\"")
        foreach(file IN LISTS component_files_${name})
            string(APPEND components "            <File Id=\"${architecture}_${file}\" Name=\"${file}\""
                   " Source=\"bin/${architecture}/${file}\"${key_path}/>\n")
            set(key_path "")
        endforeach()
        string(APPEND components "          </Component>\n")
        string(APPEND component_refs "      <ComponentRef Id=\"${name}_${architecture}\"/>\n")
    endforeach()
    # The documents and the settings window (with its Start menu entry)
    # once, in the folder of the package's own architecture.
    if(architecture STREQUAL ARCH)
        if(NOT EXISTS ${stage}/bin/${architecture}/VesmerSettings.exe)
            message(FATAL_ERROR "bin/${architecture}/VesmerSettings.exe is missing")
        endif()
        component_guid(guid ${architecture} settings_window)
        string(APPEND components "          <Component Id=\"settings_window\" Guid=\"${guid}\"${win64}>\n"
               "            <File Id=\"VesmerSettings.exe\" Name=\"VesmerSettings.exe\""
               " Source=\"bin/${architecture}/VesmerSettings.exe\" KeyPath=\"yes\">\n"
               "              <Shortcut Id=\"VesmerSettingsShortcut\" Directory=\"ProgramMenuFolder\""
               " Name=\"VESMERST|Vesmer Settings\" WorkingDirectory=\"INSTALLDIR_${architecture}\""
               " Description=\"The Vesmer server Explorer and vesmer use\"/>\n"
               "            </File>\n          </Component>\n")
        string(APPEND component_refs "      <ComponentRef Id=\"settings_window\"/>\n")
        component_guid(guid ${architecture} documents)
        string(APPEND components "          <Component Id=\"documents\" Guid=\"${guid}\"${win64}>\n"
               "            <File Id=\"README_Windows.md\" Name=\"README-Windows.md\" Source=\"README-Windows.md\" KeyPath=\"yes\"/>\n"
               "            <File Id=\"README.md\" Name=\"README.md\" Source=\"README.md\"/>\n"
               "          </Component>\n"
               "          <Directory Id=\"docs\" Name=\"docs\">\n")
        component_guid(guid ${architecture} docs)
        string(APPEND components "            <Component Id=\"docs\" Guid=\"${guid}\"${win64}>\n")
        set(key_path " KeyPath=\"yes\"")
        foreach(document colvane.md CLI.md PATHS.md settings-window.png)
            string(REPLACE "-" "_" file_id "docs_${document}")
            string(APPEND components "              <File Id=\"${file_id}\" Name=\"${document}\""
                   " Source=\"docs/${document}\"${key_path}/>\n")
            set(key_path "")
        endforeach()
        string(APPEND components "            </Component>\n          </Directory>\n")
        string(APPEND component_refs "      <ComponentRef Id=\"documents\"/>\n      <ComponentRef Id=\"docs\"/>\n")
    endif()
    string(APPEND directories "      <Directory Id=\"${folder}\">\n"
           "        <Directory Id=\"INSTALLDIR_${architecture}\" Name=\"Vesmer\">\n"
           "${components}"
           "        </Directory>\n      </Directory>\n")
endforeach()

if(ARCH STREQUAL "x86")
    set(LAUNCH_CONDITIONS "<Condition Message=\"This package is for 32-bit Windows: on 64-bit Windows install Vesmer-${VERSION}-x64.msi, which holds both architectures.\">NOT VersionNT64</Condition>")
else()
    set(LAUNCH_CONDITIONS "")
endif()
set(UPGRADE_CODE ${upgrade_code_${ARCH}})
set(DIRECTORIES "${directories}")
set(COMPONENT_REFS "${component_refs}")
configure_file(${SOURCE}/packaging/windows/Vesmer.wxs.in ${WORK}/Vesmer.wxs @ONLY)

get_filename_component(output ${OUTPUT} ABSOLUTE)
file(REMOVE ${output})
execute_process(COMMAND ${WIXL} -a ${wixl_arch} -o ${output} ${WORK}/Vesmer.wxs
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed ERROR_VARIABLE wixl_errors)
if(failed OR NOT EXISTS ${output})
    message(FATAL_ERROR "wixl failed:\n${wixl_errors}")
endif()

# The registry rows of Colvane's classes, for each architecture, from the
# table DllRegisterServer writes (Root 0 is HKEY_CLASSES_ROOT; a component
# of the x86 programs writes the 32-bit view). A row that only makes a key
# is named "*": made at install, removed with everything in it at uninstall.
file(STRINGS ${SOURCE}/src/columns/fixed_registry_rows.cpp rows REGEX "^    {FACE_")
set(row_pattern "^    {FACE_[A-Z_]+, L\"([^\"]*)\", (nullptr|L\"([^\"]*)\"), (nullptr|L\"([^\"]*)\")},")
set(queries "")
foreach(architecture IN LISTS architectures)
    set(index 0)
    foreach(row IN LISTS rows)
        if(NOT row MATCHES "${row_pattern}")
            message(FATAL_ERROR "fixed_registry_rows.cpp: a row this script cannot read:\n${row}")
        endif()
        # libmsi's SQL has no NULL: a null column is left out of the row.
        set(key "${CMAKE_MATCH_1}")
        set(columns "Registry, Root, `Key`")
        set(values "'colvane_${architecture}_${index}', 0")
        string(REPLACE "\\\\" "\\" key "${key}")
        string(APPEND values ", '${key}'")
        if(CMAKE_MATCH_2 STREQUAL "L\"\"" AND CMAKE_MATCH_4 STREQUAL "L\"\"")
            string(APPEND columns ", Name")
            string(APPEND values ", '*'")
        else()
            if(NOT CMAKE_MATCH_2 STREQUAL "nullptr")
                string(APPEND columns ", Name")
                string(APPEND values ", '${CMAKE_MATCH_3}'")
            endif()
            string(APPEND columns ", Value")
            if(CMAKE_MATCH_4 STREQUAL "nullptr")
                string(APPEND values ", '[#${architecture}_Colvane.dll]'")
            else()
                string(APPEND values ", '${CMAKE_MATCH_5}'")
            endif()
        endif()
        list(APPEND queries "INSERT INTO Registry (${columns}, Component_) VALUES (${values}, 'Colvane_${architecture}')")
        math(EXPR index "${index} + 1")
    endforeach()
endforeach()

# The custom actions run the regsvr32 of each architecture on the installed
# Colvane.dll, which calls its DllInstall ("/n /i:machine"; with "/u" to
# undo): regsvr32 loads the DLL as COM does, with VesmerLib.dll found beside
# it (an installer DLL action would load it without its folder). Type 34
# (a program, in a folder) + 1024 (deferred) + 2048 (as the system, not the
# user), + 256 for a rollback, which stands just before the action it
# undoes. Unregistration runs before the files and registry rows go
# (RemoveRegistryValues 2600), registration after they are in place
# (WriteRegistryValues 5000), both inside InstallInitialize (1500) ..
# InstallFinalize (6600). The path is given through the folder, which is
# known on uninstall too ([#file] is empty then). regsvr32 works in the
# root folder (TARGETDIR): a program working in Vesmer's folder keeps it
# from being removed.
set(deferred 3106)
set(rollback 3362)
set(install_condition "NOT REMOVE~=\"ALL\"")
set(remove_condition "REMOVE~=\"ALL\"")
set(remove_sequence 1610)
set(install_sequence 5010)
function(add_action name type architecture undo sequence condition)
    if(architecture STREQUAL "x64")
        set(system_folder System64Folder)
    else()
        set(system_folder SystemFolder)
    endif()
    set(command "\"[${system_folder}]regsvr32.exe\" /s${undo} /n /i:machine \"[INSTALLDIR_${architecture}]Colvane.dll\"")
    list(APPEND queries
         "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('${name}', ${type}, 'TARGETDIR', '${command}')"
         "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('${name}', '${condition}', ${sequence})")
    set(queries "${queries}" PARENT_SCOPE)
endfunction()
foreach(architecture IN LISTS architectures)
    math(EXPR second "${remove_sequence} + 1")
    add_action(ColvaneUnregisterRollback_${architecture} ${rollback} ${architecture} "" ${remove_sequence}
               "${remove_condition}")
    add_action(ColvaneUnregister_${architecture} ${deferred} ${architecture} " /u" ${second} "${remove_condition}")
    math(EXPR second "${install_sequence} + 1")
    add_action(ColvaneRegisterRollback_${architecture} ${rollback} ${architecture} " /u" ${install_sequence}
               "${install_condition}")
    add_action(ColvaneRegister_${architecture} ${deferred} ${architecture} "" ${second} "${install_condition}")
    math(EXPR remove_sequence "${remove_sequence} + 10")
    math(EXPR install_sequence "${install_sequence} + 10")
endforeach()

# The connection settings for every user, when VESMER_HOST is given: a
# property action (type 51) hands the five public properties to the
# deferred, elevated action of VesmerSetup.dll (type 1, a DLL of the Binary
# table, + 1024 + 2048) as its CustomActionData, which is hidden from the
# log like VESMER_PASSWORD. They are removed at uninstall, but not when a
# newer version removes this one (UPGRADINGPRODUCTCODE): an upgrade keeps
# them. Both keep a copy of what was there: their rollback (+ 256) puts it
# back, their commit (+ 512, run once the install has succeeded) drops it.
set(settings_condition "VESMER_HOST AND NOT REMOVE~=\"ALL\"")
set(settings_remove_condition "REMOVE~=\"ALL\" AND NOT UPGRADINGPRODUCTCODE")
function(add_settings_action name type entry sequence condition)
    list(APPEND queries
         "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('${name}', ${type}, 'VesmerSetup', '${entry}')"
         "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('${name}', '${condition}', ${sequence})")
    set(queries "${queries}" PARENT_SCOPE)
endfunction()
list(APPEND queries
     "INSERT INTO CustomAction (Action, Type, Source, Target) VALUES ('VesmerSettingsData', 51, 'VesmerStoreSettings', '[VESMER_HOST]|[VESMER_PORT]|[VESMER_DATABASE]|[VESMER_USER]|[VESMER_PASSWORD]')"
     "INSERT INTO InstallExecuteSequence (Action, Condition, Sequence) VALUES ('VesmerSettingsData', '${settings_condition}', 5090)")
add_settings_action(VesmerStoreSettingsRollback 3329 RestoreMachineSettings 5095 "${settings_condition}")
add_settings_action(VesmerStoreSettings 3073 StoreMachineSettings 5100 "${settings_condition}")
add_settings_action(VesmerStoreSettingsCommit 3585 ForgetPreviousMachineSettings 5105 "${settings_condition}")
add_settings_action(VesmerRemoveSettingsRollback 3329 RestoreMachineSettings 1645 "${settings_remove_condition}")
add_settings_action(VesmerRemoveSettings 3073 RemoveMachineSettings 1650 "${settings_remove_condition}")
add_settings_action(VesmerRemoveSettingsCommit 3585 ForgetPreviousMachineSettings 1655 "${settings_remove_condition}")
# The public properties pass from a full user interface to the elevated
# part of the install. (A ";" cannot stand in a CMake list: run apart.)
set(secure_properties
    "UPDATE Property SET Value = 'WIX_DOWNGRADE_DETECTED;WIX_UPGRADE_DETECTED;VESMER_HOST;VESMER_PORT;VESMER_DATABASE;VESMER_USER;VESMER_PASSWORD' WHERE Property = 'SecureCustomProperties'")

# The previous version is removed completely before anything is installed
# (between InstallValidate and InstallInitialize), and a rebuild of the
# same version replaces the installed one too (VersionMax inclusive: 512).
# wixl writes every shortcut as advertised (its target a feature): the Start
# menu entry is a plain shortcut to the installed file.
list(APPEND queries "UPDATE Shortcut SET Target = '[#VesmerSettings.exe]' WHERE Shortcut = 'VesmerSettingsShortcut'")

# wixl sequences the registry actions only when its own source has registry
# rows: they are put in their standard places here.
list(APPEND queries
     "DELETE FROM InstallExecuteSequence WHERE Action = 'RemoveRegistryValues'"
     "DELETE FROM InstallExecuteSequence WHERE Action = 'WriteRegistryValues'"
     "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveRegistryValues', 2600)"
     "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteRegistryValues', 5000)"
     "UPDATE InstallExecuteSequence SET Sequence = 1450 WHERE Action = 'RemoveExistingProducts'"
     # Attributes is part of the Upgrade table's key: the row is replaced.
     "DELETE FROM Upgrade WHERE ActionProperty = 'WIX_UPGRADE_DETECTED'"
     "INSERT INTO Upgrade (UpgradeCode, VersionMax, Attributes, ActionProperty) VALUES ('${UPGRADE_CODE}', '${VERSION}', 513, 'WIX_UPGRADE_DETECTED')")

# The queries are kept beside the package's source, for whoever reads it.
string(REPLACE ";" "\n" query_lines "${queries}")
file(WRITE ${WORK}/queries.sql "${query_lines}\n")
set(arguments "")
foreach(query IN LISTS queries)
    list(APPEND arguments -q "${query}")
endforeach()
execute_process(COMMAND ${MSIBUILD} ${output} ${arguments} RESULT_VARIABLE failed ERROR_VARIABLE msibuild_errors)
if(NOT failed)
    execute_process(COMMAND ${MSIBUILD} ${output} -q "${secure_properties}" RESULT_VARIABLE failed
                    ERROR_VARIABLE msibuild_errors)
endif()
if(failed)
    file(REMOVE ${output})
    message(FATAL_ERROR "msibuild failed:\n${msibuild_errors}")
endif()
