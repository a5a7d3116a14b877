// class_factory.cpp - which factory DllGetClassObject makes for each of
// Colvane's classes.
#include "class_factory.h"

#include "column_provider.h"
#include "colvane_ids.h"
#include "property_handler.h"
#include "property_sheet.h"

#include <shlguid.h>

namespace {

// The column provider answers an outer object as a bad argument and hands
// out only its one interface.
struct ColumnProviderClass {
    using Object = ColumnProvider;
    static constexpr HRESULT OUTER_ANSWER = E_INVALIDARG;
    static bool handsOut(REFIID riid)
    {
        return IsEqualIID(riid, IID_IColumnProvider);
    }
};

// The property handler and the "Vesmer" tab hand out any of their
// interfaces.
struct PropertyHandlerClass {
    using Object = PropertyHandler;
    static constexpr HRESULT OUTER_ANSWER = CLASS_E_NOAGGREGATION;
    static bool handsOut(REFIID)
    {
        return true;
    }
};

struct PropertySheetClass {
    using Object = PropertySheetExtension;
    static constexpr HRESULT OUTER_ANSWER = CLASS_E_NOAGGREGATION;
    static bool handsOut(REFIID)
    {
        return true;
    }
};

} // namespace

HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    IClassFactory *factory = nullptr;
    if (IsEqualCLSID(rclsid, CLSID_VesmerColumnProvider))
        factory = ClassFactory<ColumnProviderClass>::create();
    else if (IsEqualCLSID(rclsid, CLSID_VesmerPropertyHandler))
        factory = ClassFactory<PropertyHandlerClass>::create();
    else if (IsEqualCLSID(rclsid, CLSID_VesmerPropertySheet))
        factory = ClassFactory<PropertySheetClass>::create();
    else
        return CLASS_E_CLASSNOTAVAILABLE;
    if (factory == nullptr)
        return E_OUTOFMEMORY;
    // When the interface is refused, this Release destroys the factory again;
    // when it is given, the caller holds the only reference.
    HRESULT result = factory->QueryInterface(riid, ppv);
    factory->Release();
    return result;
}
