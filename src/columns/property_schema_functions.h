// property_schema_functions.h - the property system's two functions that
// register and unregister a schema file, passed to registration so that it
// can be run against stand-ins.
#ifndef COLVANE_PROPERTY_SCHEMA_FUNCTIONS_H
#define COLVANE_PROPERTY_SCHEMA_FUNCTIONS_H

#include <windows.h>

struct PropertySchemaFunctions {
    HRESULT(WINAPI *registerSchema)(PCWSTR path);
    HRESULT(WINAPI *unregisterSchema)(PCWSTR path);
};

// True when this Windows has a property system: propsys.dll loads from the
// system folder and has both schema functions. Windows Vista and later have
// one, Windows XP and Server 2003 none (and a DLL that imports propsys.dll
// does not load there, so its functions are looked up at run time).
bool hasPropertySystem();

// The property system's own: PSRegisterPropertySchema and
// PSUnregisterPropertySchema of the system's propsys.dll, looked up at each
// call; without them HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) or
// (ERROR_PROC_NOT_FOUND).
PropertySchemaFunctions systemPropertySchemaFunctions();

// What registration makes of the answer of registerSchema: S_OK stays S_OK;
// a failure stays that failure; any other success code is E_FAIL, since the
// property system answers INPLACE_S_TRUNCATED when it registered only some
// of the descriptions.
HRESULT schemaRegistrationResult(HRESULT answer);

#endif
