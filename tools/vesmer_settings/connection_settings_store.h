// connection_settings_store.h - writing the five connection settings, as a
// whole, into one registry key: the installer's custom action and the
// settings window both store them so.
#ifndef VESMER_CONNECTION_SETTINGS_STORE_H
#define VESMER_CONNECTION_SETTINGS_STORE_H

#include <windows.h>

#include <string>

// A text in UTF-8 (what the protected password holds).
std::string utf8FromWideText(const std::wstring &text);

// The key written under HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
extern const wchar_t CONNECTION_SETTINGS_KEY[];

struct ConnectionSettings {
    std::wstring host;
    std::wstring port; // decimal text; empty: the default port
    std::wstring database;
    std::wstring user;
    std::wstring password;
    bool replacePassword = true; // false: the stored password stays as it is
};

// Why the values cannot be stored (no host, a port that is no number from 1
// to 65535), in plain words; empty when they can.
std::wstring connectionSettingsFault(const ConnectionSettings &settings);

// Writes HostName, Port (REG_DWORD), DatabaseName and UserName (a value left
// empty is deleted, so that its default applies) and the Password, as
// REG_BINARY protected with CryptProtectData: for every user of the machine
// (CRYPTPROTECT_LOCAL_MACHINE) under HKEY_LOCAL_MACHINE, for this user under
// HKEY_CURRENT_USER; the text protected is UTF-8. The same five values are
// deleted from the more specific keys of the same root (ShellExtensions and
// its ColumnProvider), which would otherwise shadow them. `view` is 0,
// KEY_WOW64_64KEY or KEY_WOW64_32KEY. ERROR_INVALID_DATA for values that
// connectionSettingsFault refuses (nothing is written then), else the first
// registry error.
LONG storeConnectionSettings(HKEY root, REGSAM view, const ConnectionSettings &settings);

// Deletes the five values from the key (and the key, when nothing is left
// in it). ERROR_SUCCESS also when they were not there.
LONG removeConnectionSettings(HKEY root, REGSAM view);

// For the installer's rollback: keepPreviousConnectionSettings copies the
// five values of the key as they are into its subkey Previous before they
// are changed; restorePrevious...
// puts exactly those back and drops the copy, forgetPrevious... drops the
// copy (and the key, when nothing else is left in it). Without a copy the
// last two do nothing. The first registry error, else ERROR_SUCCESS.
LONG keepPreviousConnectionSettings(HKEY root, REGSAM view);
LONG restorePreviousConnectionSettings(HKEY root, REGSAM view);
LONG forgetPreviousConnectionSettings(HKEY root, REGSAM view);

// Runs `action` for every registry view a program of this architecture
// serves: under HKEY_LOCAL_MACHINE a 64-bit build the 64-bit and the 32-bit
// view (32-bit programs read the latter), a 32-bit build its own;
// HKEY_CURRENT_USER\Software has one view. Stops at the first error.
LONG inEveryView(HKEY root, LONG (*action)(HKEY root, REGSAM view));

// The two above for every registry view a program of this architecture
// serves: under HKEY_LOCAL_MACHINE a 64-bit build writes the 64-bit and
// the 32-bit view (32-bit programs read the latter), a 32-bit build its
// own; HKEY_CURRENT_USER\Software has one view. The first error.
LONG storeConnectionSettingsInEveryView(HKEY root, const ConnectionSettings &settings);
LONG removeConnectionSettingsFromEveryView(HKEY root);

// The settings in effect, as Colvane and vesmer read them: all five from
// the first key of Software\Vesmer\ShellExtensions\ColumnProvider,
// ...\ShellExtensions, Software\Vesmer (HKCU, then HKLM) that holds a
// HostName, with `*root` set to its root; false when none does. The
// password is never read back: `password` stays empty.
bool readConnectionSettings(ConnectionSettings &settings, HKEY *root);

#endif
