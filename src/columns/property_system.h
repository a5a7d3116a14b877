// property_system.h - the property system's schema functions, looked up at
// run time in the system's propsys.dll: Windows Vista and later have a
// property system, Windows XP and Server 2003 have none, and a DLL that
// imports propsys.dll does not load there.
#ifndef COLVANE_PROPERTY_SYSTEM_H
#define COLVANE_PROPERTY_SYSTEM_H

#include <windows.h>

// True when propsys.dll loads from the system folder and has both schema
// functions.
bool hasPropertySystem();

// PSRegisterPropertySchema and PSUnregisterPropertySchema of the system's
// property system; HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND) or
// (ERROR_PROC_NOT_FOUND) without it.
HRESULT registerPropertySchema(const wchar_t *path);
HRESULT unregisterPropertySchema(const wchar_t *path);

#endif
