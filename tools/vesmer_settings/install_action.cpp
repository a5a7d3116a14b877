// install_action.cpp - VesmerSetup.dll, the custom actions of the Windows
// Installer package that store and remove the machine's connection
// settings (HKEY_LOCAL_MACHINE\Software\Vesmer, in both registry views on
// 64-bit Windows, since 32-bit programs read the 32-bit one). The package
// carries it in its Binary table; it is not installed.
//
// StoreMachineSettings runs deferred, as the system; its CustomActionData
// is "HOST|PORT|DATABASE|USER|PASSWORD" from the public properties
// VESMER_HOST ... VESMER_PASSWORD (the package refuses a '|' in the first
// four, so the password is everything after the fourth). It and
// RemoveMachineSettings keep a copy of what was there, which
// RestoreMachineSettings (their rollback) puts back and
// ForgetPreviousMachineSettings (their commit) drops. They answer
// ERROR_INSTALL_FAILURE, with the reason in the install log, when they fail.
#include "connection_settings_store.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

std::wstring customActionData(MSIHANDLE install)
{
    DWORD length = 0;
    wchar_t none[1] = L"";
    if (MsiGetPropertyW(install, L"CustomActionData", none, &length) != ERROR_MORE_DATA)
        return L"";
    std::wstring data(static_cast<size_t>(length) + 1, L'\0');
    length = static_cast<DWORD>(data.size());
    if (MsiGetPropertyW(install, L"CustomActionData", &data[0], &length) != ERROR_SUCCESS)
        return L"";
    data.resize(length);
    return data;
}

void logLine(MSIHANDLE install, const std::wstring &text)
{
    MSIHANDLE record = MsiCreateRecord(1);
    MsiRecordSetStringW(record, 0, text.c_str());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
    MsiCloseHandle(record);
}

// The first four fields up to a '|' each, the password the rest.
ConnectionSettings parseSettings(const std::wstring &data)
{
    std::wstring *fields[4];
    ConnectionSettings settings;
    fields[0] = &settings.host;
    fields[1] = &settings.port;
    fields[2] = &settings.database;
    fields[3] = &settings.user;
    size_t start = 0;
    for (std::wstring *field : fields) {
        size_t bar = data.find(L'|', start);
        if (bar == std::wstring::npos)
            bar = data.size();
        *field = data.substr(start, bar - start);
        start = bar < data.size() ? bar + 1 : bar;
    }
    settings.password = data.substr(start);
    return settings;
}

UINT storeMachineSettings(MSIHANDLE install)
{
    std::wstring data = customActionData(install);
    ConnectionSettings settings = parseSettings(data);
    SecureZeroMemory(&data[0], data.size() * sizeof(wchar_t));
    std::wstring fault = connectionSettingsFault(settings);
    LONG error =
        fault.empty() ? storeConnectionSettingsInEveryView(HKEY_LOCAL_MACHINE, settings) : ERROR_INVALID_DATA;
    if (!settings.password.empty())
        SecureZeroMemory(&settings.password[0], settings.password.size() * sizeof(wchar_t));
    if (error == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    logLine(install, fault.empty() ? L"Vesmer: the settings could not be written to HKLM\\Software\\Vesmer "
                                     L"(error " +
                                         std::to_wstring(error) + L")."
                                   : L"Vesmer: " + fault);
    return ERROR_INSTALL_FAILURE;
}

UINT removeMachineSettings(MSIHANDLE install)
{
    LONG error = inEveryView(HKEY_LOCAL_MACHINE, keepPreviousConnectionSettings);
    if (error == ERROR_SUCCESS)
        error = removeConnectionSettingsFromEveryView(HKEY_LOCAL_MACHINE);
    if (error == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    logLine(install, L"Vesmer: the settings in HKLM\\Software\\Vesmer could not be removed (error " +
                         std::to_wstring(error) + L").");
    return ERROR_INSTALL_FAILURE;
}

// The rollback of both: what was there before either ran.
UINT restoreMachineSettings(MSIHANDLE install)
{
    LONG error = inEveryView(HKEY_LOCAL_MACHINE, restorePreviousConnectionSettings);
    if (error == ERROR_SUCCESS)
        return ERROR_SUCCESS;
    logLine(install,
            L"Vesmer: the previous settings in HKLM\\Software\\Vesmer could not be put back (error " +
                std::to_wstring(error) + L").");
    return ERROR_INSTALL_FAILURE;
}

// The commit of both: the copy for the rollback goes.
UINT forgetPreviousMachineSettings(MSIHANDLE)
{
    inEveryView(HKEY_LOCAL_MACHINE, forgetPreviousConnectionSettings);
    return ERROR_SUCCESS;
}

template <typename Action> UINT withoutException(MSIHANDLE install, Action action)
{
    try {
        return action(install);
    } catch (...) {
        return ERROR_INSTALL_FAILURE;
    }
}

} // namespace

// No exception leaves a custom action: the installer would see a crash.
extern "C" UINT WINAPI StoreMachineSettings(MSIHANDLE install)
{
    return withoutException(install, storeMachineSettings);
}

extern "C" UINT WINAPI RemoveMachineSettings(MSIHANDLE install)
{
    return withoutException(install, removeMachineSettings);
}

extern "C" UINT WINAPI RestoreMachineSettings(MSIHANDLE install)
{
    return withoutException(install, restoreMachineSettings);
}

extern "C" UINT WINAPI ForgetPreviousMachineSettings(MSIHANDLE install)
{
    return withoutException(install, forgetPreviousMachineSettings);
}
