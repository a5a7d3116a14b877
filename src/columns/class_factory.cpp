// class_factory.cpp - making column provider objects for COM.
#include "class_factory.h"

#include "column_provider.h"
#include "colvane_ids.h"
#include "module_state.h"
#include "property_handler_factory.h"
#include "property_sheet_factory.h"

#include <shlguid.h>

ColumnProviderFactory *ColumnProviderFactory::create()
{
    return new ColumnProviderFactory();
}

STDMETHODIMP ColumnProviderFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv)
{
    // Aggregation is refused before anything is written: the caller's place
    // stays as it was.
    if (outer != nullptr || ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    // Only the column provider interface is handed out by the factory.
    if (!IsEqualIID(riid, IID_IColumnProvider))
        return E_NOINTERFACE;
    ColumnProvider *provider = ColumnProvider::create();
    if (provider == nullptr)
        return E_OUTOFMEMORY;
    // The reference the object was made with is the caller's.
    *ppv = static_cast<IColumnProvider *>(provider);
    return S_OK;
}

STDMETHODIMP ColumnProviderFactory::LockServer(BOOL lock)
{
    return lockModule(lock);
}

HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    IClassFactory *factory = nullptr;
    if (IsEqualCLSID(rclsid, CLSID_VesmerColumnProvider))
        factory = ColumnProviderFactory::create();
    else if (IsEqualCLSID(rclsid, CLSID_VesmerPropertyHandler))
        factory = PropertyHandlerFactory::create();
    else if (IsEqualCLSID(rclsid, CLSID_VesmerPropertySheet))
        factory = PropertySheetFactory::create();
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
