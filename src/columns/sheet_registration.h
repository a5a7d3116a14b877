// sheet_registration.h - the registry keys that make Explorer add the
// "Vesmer" tab to the Properties of every file.
#ifndef COLVANE_SHEET_REGISTRATION_H
#define COLVANE_SHEET_REGISTRATION_H

#include <windows.h>

// Writes, under HKEY_CLASSES_ROOT, the tab's class key with its name, its
// InProcServer32 key (the UTF-16 path of `module`, ThreadingModel
// "Apartment") and the handler key *\shellex\PropertySheetHandlers\Vesmer
// with the class as its default value (fixed_registry_rows.h). When the
// registry refuses a step, what was written is removed again and the
// refusal is returned.
HRESULT registerPropertySheet(HINSTANCE module);

// Deletes those keys; the first refusal, or S_OK (also when none was there).
HRESULT unregisterPropertySheet();

#endif
