// settings.h - the five connection settings, read from the registry.
//
// One set per process. Each value is one machine word (a text's address or
// the port), replaced by one atomic exchange; replacing the values and
// copying them for a connect exclude each other through one lock, so that a
// connect never reads a text that has been released.
#ifndef COLVANE_SETTINGS_H
#define COLVANE_SETTINGS_H

#include <windows.h>

// A set of values owned by its holder: null texts and port 0 are unset.
struct SettingValues {
    char *hostName;
    DWORD port;
    char *databaseName;
    char *userName;
    char *password;
};

// Reads the five values from the registry (HKCU before HKLM; in each, the
// ColumnProvider key, then ShellExtensions, then Vesmer): all five from the
// first key that holds a HostName, or, where none does, each from the first
// key that holds it; texts in UTF-16 turned into UTF-8. Fills what no key
// gave from the defaults, installs them and trims the connection pool. A
// Port above 65535 is refused: the default is used and noted
// (setting_notes.h).
void readSettings();

// Removes the installed values and trims the connection pool.
void releaseSettings();

// A number raised each time the installed values change (a reading that
// finds other values than before, or their removal). When it rises, the
// pooled connections made with older values are closed.
LONG currentSettingsGeneration();

// Copies the installed values into `copy`, and their generation into
// *copiedGeneration when it is not null. Unset values stay unset in the
// copy; false when a text could not be copied (nothing is left in `copy`).
bool copySettings(SettingValues *copy, LONG *copiedGeneration = nullptr);

// Frees the texts of a set of values, wiping the password first.
void releaseSettingValues(SettingValues *values);

#endif
