// module_state.h - what Colvane keeps once per process besides its settings
// and pool: the count of references held on all of its objects, and its own
// module handle.
#ifndef COLVANE_MODULE_STATE_H
#define COLVANE_MODULE_STATE_H

#include <windows.h>

// Every reference on a column provider or a class factory counts here, so
// the count is zero exactly when no object of Colvane exists.
void moduleAddRef();
void moduleRelease();
LONG moduleRefCount();

// IClassFactory::LockServer of every factory: a lock holds the module as a
// reference does. An unlock without a lock is refused (E_UNEXPECTED) and
// changes nothing, so the count never goes below what the objects hold.
HRESULT lockModule(BOOL lock);

void recordModuleHandle(HINSTANCE module);
HINSTANCE recordedModuleHandle();

#endif
