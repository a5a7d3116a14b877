// property_handler_keys.h - where the property system looks up a file
// type's handler, and where Colvane records the handler it took over.
//
// The key PROPERTY_HANDLERS_KEY\<.ext> of HKLM (under
// SOFTWARE\Microsoft\Windows\CurrentVersion\PropertySystem) holds, as its
// default value, the CLSID of the one handler of that type. Registering
// Colvane there moves a CLSID it finds to the value Chained of the same key
// (or, when there was none, sets the REG_DWORD TakenOver); unregistering
// moves it back while Colvane is still the current handler.
#ifndef COLVANE_PROPERTY_HANDLER_KEYS_H
#define COLVANE_PROPERTY_HANDLER_KEYS_H

#include "registry_names.h"

#include <windows.h>

// Room for "{...}" and its NUL in UTF-16; room for the longest extension
// Colvane serves, with its NUL (a longer one is never registered).
enum {
    GUID_WIDE_TEXT_SIZE = 39,
    EXTENSION_CAPACITY = 64
};

// The chained handler recorded for the type of the file `name` (its
// extension after the last "."), unless it is Colvane's own class. False
// when there is none or it cannot be read. What the registry says about a
// type is remembered for ten seconds.
bool findChainedHandler(const wchar_t *name, CLSID *clsid);

// Whether SYSTEM_PROPERTY_HANDLERS_KEY has a value named `extension`.
bool windowsKeepsType(const wchar_t *extension);

// Reads the REG_SZ value `valueName` (null: the default value) of `key` as a
// GUID text into `text`; false when missing, of another type or too long.
bool readGuidText(HKEY key, const wchar_t *valueName, wchar_t (&text)[GUID_WIDE_TEXT_SIZE]);

#endif
