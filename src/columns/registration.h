// registration.h - the registry keys that make Explorer load Colvane as a
// column handler of every folder.
#ifndef COLVANE_REGISTRATION_H
#define COLVANE_REGISTRATION_H

#include <windows.h>

// Writes, under HKEY_CLASSES_ROOT, the class key with its name, the
// InProcServer32 key with the file path of `module` and the threading model,
// and the column-handler key, then tells the shell. A step the registry
// refuses is skipped; the result is S_OK in every case.
HRESULT registerColumnHandler(HINSTANCE module);

// Deletes those keys, subkeys before their parents; S_OK in every case.
HRESULT unregisterColumnHandler();

#endif
