// class_factory.h - the class factory of the column provider, and the work
// of DllGetClassObject.
#ifndef COLVANE_CLASS_FACTORY_H
#define COLVANE_CLASS_FACTORY_H

#include "com_object.h"

#include <windows.h>
#include <unknwn.h>

// Every call makes a factory of its own; it takes part in the module's
// reference count like a column provider does and keeps no other state.
class ColumnProviderFactory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    static ColumnProviderFactory *create();

    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    ColumnProviderFactory() = default;
};

// DllGetClassObject: a new factory for one of Colvane's classes (the column
// provider, the property handler, the Properties tab), asked for `riid`.
HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void **ppv);

#endif
