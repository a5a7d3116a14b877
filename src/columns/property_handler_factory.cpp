// property_handler_factory.cpp - making property handler objects for COM.
#include "property_handler_factory.h"

#include "module_state.h"
#include "property_handler.h"

PropertyHandlerFactory *PropertyHandlerFactory::create()
{
    return new PropertyHandlerFactory();
}

STDMETHODIMP PropertyHandlerFactory::CreateInstance(IUnknown *outer, REFIID riid, void **ppv)
{
    if (outer != nullptr)
        return CLASS_E_NOAGGREGATION;
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    PropertyHandler *handler = PropertyHandler::create();
    if (handler == nullptr)
        return E_OUTOFMEMORY;
    // Refused: this Release destroys it again; given: the caller holds the
    // only reference.
    HRESULT result = handler->QueryInterface(riid, ppv);
    handler->Release();
    return result;
}

STDMETHODIMP PropertyHandlerFactory::LockServer(BOOL lock)
{
    return lockModule(lock);
}
