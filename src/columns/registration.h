// registration.h - the registry keys that make Explorer load Colvane as a
// column handler of every folder.
#ifndef COLVANE_REGISTRATION_H
#define COLVANE_REGISTRATION_H

#include <windows.h>

// Writes, under HKEY_CLASSES_ROOT, the class key with its name, the
// InProcServer32 key with the file path of `module` and the threading model,
// and the column-handler key, all in UTF-16 (fixed_registry_rows.h), then
// tells the shell. The first failure is returned, with what was written
// deleted again.
HRESULT registerColumnHandler(HINSTANCE module);

// Deletes those keys, subkeys before their parents, and tells the shell.
// The first registry error (a key that is not there is none), else S_OK.
HRESULT unregisterColumnHandler();

#endif
