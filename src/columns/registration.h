// registration.h - the registry keys that make Explorer load Colvane as a
// column handler of every folder.
#ifndef COLVANE_REGISTRATION_H
#define COLVANE_REGISTRATION_H

#include <windows.h>

// Writes, under HKEY_CLASSES_ROOT, the class key with its name, the
// InProcServer32 key with the file path of `module` and the threading model,
// and the column-handler key, all in UTF-16 (fixed_registry_rows.h), then
// tells the shell. The first step the registry refuses ends it with that
// error as an HRESULT (what was written stays: the caller takes it back);
// when the module's own path cannot be had nothing is written, and the
// result is that failure (or E_OUTOFMEMORY).
HRESULT registerColumnHandler(HINSTANCE module);

// Deletes those keys, subkeys before their parents; S_OK in every case.
HRESULT unregisterColumnHandler();

#endif
