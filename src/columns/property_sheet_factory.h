// property_sheet_factory.h - the class factory of the "Vesmer" tab.
#ifndef COLVANE_PROPERTY_SHEET_FACTORY_H
#define COLVANE_PROPERTY_SHEET_FACTORY_H

#include "com_object.h"

#include <windows.h>
#include <unknwn.h>

// Every call of DllGetClassObject for the tab's class makes one of its
// own; it takes part in the module's count and keeps no other state.
class PropertySheetFactory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    static PropertySheetFactory *create();

    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    PropertySheetFactory() = default;
};

#endif
