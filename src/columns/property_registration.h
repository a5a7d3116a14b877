// property_registration.h - the registry keys and the property schema that
// make the property system use Colvane for the file types it serves.
#ifndef COLVANE_PROPERTY_REGISTRATION_H
#define COLVANE_PROPERTY_REGISTRATION_H

#include "property_schema_functions.h"

#include <windows.h>

// Writes the class key of the property handler under HKEY_CLASSES_ROOT
// (fixed_registry_rows.h; InProcServer32: the UTF-16 path of `module`,
// ThreadingModel "Both"), makes it the handler of every extension of the Extensions setting under
// HKLM (a handler found there is kept as Chained, once; a handler installed
// after an earlier registration stays current), and registers
// Colvane.propdesc from the module's folder, then adds the two properties
// to the Details, preview and tooltip lists of the types it serves
// (property_lists.h). An extension whose own key may
// not be written, or that Windows keeps for itself (a value of
// SystemPropertyHandlers), is left to the handler it has. Needs an administrator:
// when any other step is refused, everything done so far is undone and its
// error is returned (E_ACCESSDENIED when the registry refuses). A schema
// registration answered with anything but S_OK fails it too
// (schemaRegistrationResult), with what it registered unregistered again.
// The one-argument form uses the property system's schema functions, and
// without a property system (Windows XP, Server 2003) writes nothing: S_OK.
HRESULT registerPropertyHandler(HINSTANCE module);
HRESULT registerPropertyHandler(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions);

// Unregisters the schema (a failure there is not fatal: Wine does not
// implement it, and Windows XP has no property system), restores the
// lists when no other architecture's registration is left, gives every
// extension whose handler is Colvane's its Chained handler back (or removes
// the entry that registration made; an extension whose current handler is
// another one is left as it is), and
// deletes the class key. The first registry error, else S_OK.
HRESULT unregisterPropertyHandler(HINSTANCE module);
HRESULT unregisterPropertyHandler(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions);

// The part of each of the two that depends on the machine, for DllInstall
// (the installer's own registry rows hold the class keys): taking over the
// extensions and registering the schema, and giving them back with the
// schema unregistered. The same rules and results as above.
HRESULT registerPropertyHandlerTypes(HINSTANCE module);
HRESULT registerPropertyHandlerTypes(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions);
HRESULT unregisterPropertyHandlerTypes(HINSTANCE module);
HRESULT unregisterPropertyHandlerTypes(HINSTANCE module, const PropertySchemaFunctions &schemaFunctions);

#endif
