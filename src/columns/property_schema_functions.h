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

// The property system's own (propsys.dll).
PropertySchemaFunctions systemPropertySchemaFunctions();

// What registration makes of the answer of registerSchema: S_OK stays S_OK;
// a failure stays that failure; any other success code is E_FAIL, since the
// property system answers INPLACE_S_TRUNCATED when it registered only some
// of the descriptions.
HRESULT schemaRegistrationResult(HRESULT answer);

#endif
