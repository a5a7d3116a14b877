// registry_writing.h - what registration needs of the registry: text values
// written in UTF-16 (the W functions keep every character of a path: the ANSI
// ones would store "?" for a letter outside the system's code page), and empty keys.
#ifndef COLVANE_REGISTRY_WRITING_H
#define COLVANE_REGISTRY_WRITING_H

#include <windows.h>

// Sets a REG_SZ value (`name` null: the key's default value); its size
// counts the terminating NUL. The registry's answer.
LSTATUS setTextValue(HKEY key, const wchar_t *name, const wchar_t *text);

// True when the key holds neither values nor subkeys (and can be read).
bool keyIsEmpty(HKEY key);

// S_OK for ERROR_SUCCESS, else the registry error as an HRESULT.
inline HRESULT fromRegistryError(LONG error)
{
    return error == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

#endif
