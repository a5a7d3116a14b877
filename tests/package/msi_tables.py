#!/usr/bin/env python3
"""Checks what Windows would stop on but Wine's msiexec lets pass, read from
a built package's tables (msiinfo export): where each custom action stands
in the sequence and what kind it is, where RemoveExistingProducts stands,
the upgrade and restart settings, the components' views and the registry
rows of Colvane's classes against the table DllRegisterServer writes.

    msi_tables.py MSIINFO PACKAGE.msi ARCH FIXED-ROWS.cpp
Prints one line per fault and exits 1 when there is any.
"""
import re
import subprocess
import sys

DEFERRED = 1024
ROLLBACK = 256
COMMIT = 512
NO_IMPERSONATE = 2048
COMPONENT_64BIT = 256
UPGRADE_VERSION_MAX_INCLUSIVE = 512


def table(msiinfo, package, name):
    """The rows of a table as dicts (the first three lines are the header)."""
    text = subprocess.run([msiinfo, "export", package, name], check=True, capture_output=True,
                          text=True).stdout
    lines = text.split("\r\n") if "\r\n" in text else text.split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def main():
    msiinfo, package, arch, fixed_rows = sys.argv[1:5]
    architectures = ["x64", "x86"] if arch == "x64" else ["x86"]
    faults = []

    sequence = {row["Action"]: (int(row["Sequence"]), row["Condition"])
                for row in table(msiinfo, package, "InstallExecuteSequence")}
    position = {action: number for action, (number, _) in sequence.items()}
    for action in ["InstallValidate", "InstallInitialize", "RemoveRegistryValues", "RemoveFiles",
                   "InstallFiles", "WriteRegistryValues", "InstallFinalize", "RemoveExistingProducts"]:
        if action not in position:
            faults.append(f"{action} is not sequenced")
    if faults:
        return report(faults)
    if not position["InstallValidate"] < position["RemoveExistingProducts"] < position["InstallInitialize"]:
        faults.append(f"RemoveExistingProducts at {position['RemoveExistingProducts']} is not between "
                      "InstallValidate and InstallInitialize (Windows: error 2613)")

    actions = {row["Action"]: row for row in table(msiinfo, package, "CustomAction")}
    for architecture in architectures:
        for name, after, before, condition in [
                ("ColvaneRegister", ["InstallFiles", "WriteRegistryValues"], "InstallFinalize",
                 'NOT REMOVE~="ALL"'),
                ("ColvaneUnregister", ["InstallInitialize"], "RemoveRegistryValues", 'REMOVE~="ALL"')]:
            action = f"{name}_{architecture}"
            rollback = f"{name}Rollback_{architecture}"
            for each, is_rollback in [(action, False), (rollback, True)]:
                if each not in actions or each not in sequence:
                    faults.append(f"{each} is missing from CustomAction or InstallExecuteSequence")
                    continue
                kind = int(actions[each]["Type"])
                wanted = DEFERRED | NO_IMPERSONATE | (ROLLBACK if is_rollback else 0)
                if kind & (DEFERRED | NO_IMPERSONATE | ROLLBACK | COMMIT) != wanted:
                    faults.append(f"{each}: type {kind} is not a deferred, elevated "
                                  f"{'rollback ' if is_rollback else ''}action")
                number, when = sequence[each]
                if not all(position[other] < number for other in after) or not number < position[before]:
                    faults.append(f"{each} at {number} is not after {', '.join(after)} and before {before}")
                if when != condition:
                    faults.append(f"{each} runs when {when!r}, not {condition!r}")
                target = actions[each]["Target"]
                registers = (name == "ColvaneRegister") != is_rollback
                if f"[INSTALLDIR_{architecture}]Colvane.dll" not in target or \
                        (" /u " in target) == registers or "/n /i:machine" not in target:
                    faults.append(f"{each} runs {target!r}")
            if rollback in sequence and action in sequence and \
                    sequence[rollback][0] + 1 != sequence[action][0]:
                faults.append(f"{rollback} does not stand just before {action}")

    # The machine's settings: stored after the registry rows by a deferred,
    # elevated action that gets them from the property action before it;
    # removed at uninstall, but not by the upgrade that replaces this package;
    # each with a rollback just before it and a commit just after it.
    for each, after, before, when in [
            ("VesmerStoreSettings", ["WriteRegistryValues", "VesmerSettingsData"], "InstallFinalize",
             'VESMER_HOST AND NOT REMOVE~="ALL"'),
            ("VesmerRemoveSettings", ["InstallInitialize"], "RemoveRegistryValues",
             'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE')]:
        for name, kind in [(each, 0), (each + "Rollback", ROLLBACK), (each + "Commit", COMMIT)]:
            if name not in actions or name not in sequence or "VesmerSettingsData" not in position:
                faults.append(f"{name} or VesmerSettingsData is missing")
                continue
            if int(actions[name]["Type"]) & (DEFERRED | NO_IMPERSONATE | ROLLBACK | COMMIT) != \
                    DEFERRED | NO_IMPERSONATE | kind:
                faults.append(f"{name}: type {actions[name]['Type']} is not a deferred, elevated action of its kind")
            number, condition = sequence[name]
            if not all(position[other] < number for other in after) or not number < position[before] or \
                    condition != when:
                faults.append(f"{name} at {number} when {condition!r}")
        if all(name in position for name in [each + "Rollback", each, each + "Commit"]) and \
                not position[each + "Rollback"] < position[each] < position[each + "Commit"]:
            faults.append(f"{each}'s rollback and commit do not stand around it")

    properties = {row["Property"]: row["Value"] for row in table(msiinfo, package, "Property")}
    hidden = properties.get("MsiHiddenProperties", "").split(";")
    if "VESMER_PASSWORD" not in hidden or "VesmerStoreSettings" not in hidden:
        faults.append(f"the password may show in a log: MsiHiddenProperties is {hidden}")
    for name, value in [("ALLUSERS", "1"), ("MSIRESTARTMANAGERCONTROL", "Disable")]:
        if properties.get(name) != value:
            faults.append(f"property {name} is {properties.get(name)!r}, not {value!r}")
    upgrades = [row for row in table(msiinfo, package, "Upgrade")
                if row["ActionProperty"] == "WIX_UPGRADE_DETECTED"]
    if len(upgrades) != 1 or upgrades[0]["VersionMax"] != properties.get("ProductVersion") or \
            not int(upgrades[0]["Attributes"]) & UPGRADE_VERSION_MAX_INCLUSIVE:
        faults.append(f"the upgrade row does not replace every version up to this one: {upgrades}")

    for row in table(msiinfo, package, "Shortcut"):
        if not row["Target"].startswith("[#"):
            faults.append(f"the shortcut {row['Shortcut']} is advertised (target {row['Target']!r})")

    components = {row["Component"]: row for row in table(msiinfo, package, "Component")}
    for name, row in components.items():
        is_64bit = bool(int(row["Attributes"]) & COMPONENT_64BIT)
        if name.endswith("_x86") and is_64bit or name.endswith("_x64") and not is_64bit:
            faults.append(f"component {name} is in the wrong registry view")
    guids = [row["ComponentId"] for row in components.values()]
    if len(set(guids)) != len(guids):
        faults.append("two components share a GUID")

    # The registry rows are the table's rows, once for each architecture.
    with open(fixed_rows, encoding="utf-8") as source:
        wanted_rows = re.findall(r'^    \{FACE_[A-Z_]+, L"([^"]*)", (?:nullptr|L"([^"]*)"), '
                                 r'(nullptr|L"([^"]*)")\},', source.read(), re.M)
    registry = table(msiinfo, package, "Registry")
    for architecture in architectures:
        rows = sorted((row["Root"], row["Key"], row["Name"], row["Value"]) for row in registry
                      if row["Component_"] == f"Colvane_{architecture}")
        expected = []
        for key, name, text_or_null, text in wanted_rows:
            key = key.replace("\\\\", "\\")
            if name == "" and text == "" and text_or_null != "nullptr":
                expected.append(("0", key, "*", ""))
            else:
                value = f"[#{architecture}_Colvane.dll]" if text_or_null == "nullptr" else text
                expected.append(("0", key, name, value))
        if rows != sorted(expected):
            faults.append(f"the {architecture} registry rows differ from fixed_registry_rows.cpp:\n"
                          f"  {rows}\n  {sorted(expected)}")
    return report(faults)


def report(faults):
    for fault in faults:
        print(f"FAIL: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
