// handler_settings.h - the property handler's own settings: how long it may
// wait on the network, how long it leaves a server alone after a failure,
// how long it keeps the values it fetched, and which file types it serves.
//
// Read like the connection settings (HKCU before HKLM; in each, the
// PropertyHandler key, then ShellExtensions, then Vesmer), each value from
// the first key that has it; a REG_DWORD of 0 or of another size is ignored,
// and one above 0x7FFFFFFF is refused: the default is used and noted
// (setting_notes.h).
#ifndef COLVANE_HANDLER_SETTINGS_H
#define COLVANE_HANDLER_SETTINGS_H

#include <windows.h>

struct HandlerSettings {
    DWORD timeoutMilliseconds; // each wait on the network
    DWORD retryMilliseconds;   // no network after a failure, for this long
    DWORD cacheMilliseconds;   // fetched values are answered for this long
};

// Reads the three time values from the registry, defaults for what is unset.
HandlerSettings readHandlerSettings();

// The extensions the property handler is registered for, as a new block of
// UTF-16 texts (memAlloc), each ending in a NUL, the list in a second NUL:
// the value Extensions of the first key that has one as a REG_MULTI_SZ, or
// as a REG_SZ (or REG_EXPAND_SZ) whose names stand apart by ";", "," or
// white space; else the default media types. Every name starts with "."
// and has no "\" and fewer than EXTENSION_CAPACITY units; others are
// dropped. A value whose names are all dropped, or an empty one, is an
// empty list: no type. Null without memory.
wchar_t *readHandlerExtensions();

#endif
