// property_sheet_factory.cpp - making "Vesmer" tab objects for COM.
#include "property_sheet_factory.h"

#include "module_state.h"
#include "property_sheet.h"

PropertySheetFactory *PropertySheetFactory::create()
{
    return new PropertySheetFactory();
}

STDMETHODIMP PropertySheetFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv)
{
    // Aggregation is refused before the result place is touched.
    if (ppv == nullptr || outer != nullptr)
        return outer != nullptr ? CLASS_E_NOAGGREGATION : E_INVALIDARG;
    *ppv = nullptr;
    PropertySheetExtension *extension = PropertySheetExtension::create();
    if (extension == nullptr)
        return E_OUTOFMEMORY;
    // Any of its interfaces may be asked for; a refused one destroys it again.
    HRESULT result = extension->QueryInterface(riid, ppv);
    extension->Release();
    return result;
}

STDMETHODIMP PropertySheetFactory::LockServer(BOOL lock)
{
    return lockModule(lock);
}
