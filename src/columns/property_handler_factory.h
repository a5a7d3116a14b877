// property_handler_factory.h - the class factory of the property handler.
#ifndef COLVANE_PROPERTY_HANDLER_FACTORY_H
#define COLVANE_PROPERTY_HANDLER_FACTORY_H

#include "com_object.h"

#include <windows.h>
#include <unknwn.h>

// Every DllGetClassObject for the property handler's class makes one; it
// takes part in the module's reference count and keeps no other state.
class PropertyHandlerFactory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    static PropertyHandlerFactory *create();

    // Any interface of the handler; an outer object is refused before the
    // result place is touched.
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    PropertyHandlerFactory() = default;
};

#endif
