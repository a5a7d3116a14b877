// registry_values.h - reading single setting values from an open registry key.
//
// Each reader gives "not taken" (null or 0) for a missing value, a value of
// another type or size, or a failed read; the caller then looks in the next
// key or falls back to the default.
#ifndef COLVANE_REGISTRY_VALUES_H
#define COLVANE_REGISTRY_VALUES_H

#include <windows.h>

// A REG_SZ value, read in UTF-16, as a new heap text (memAlloc) in UTF-8
// up to its first NUL, whether or not the stored text ends in one. Other
// types, and a text that is not valid UTF-16: null.
char *queryTextValue(HKEY key, const char *name);

// A number found above its setting's range: refused, its default used.
struct RefusedNumber {
    bool refused;
    DWORD value;
};

// A REG_DWORD of exactly 4 bytes; 0 for anything else (0 means unset).
// A number above `maximum` gives 0 too, and is recorded in *refused: the
// caller then takes the default instead of looking in the next key.
DWORD queryNumberValue(HKEY key, const char *name, DWORD maximum, RefusedNumber *refused);

// A password: a REG_SZ as by queryTextValue, or a REG_BINARY holding the
// text protected for the current user (CryptProtectData), decrypted here.
// A blob that does not decrypt gives null. Every temporary buffer that held
// the clear text is wiped before it is released.
char *queryPasswordValue(HKEY key, const char *name);

#endif
