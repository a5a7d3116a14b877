// class_factory.h - the one class factory of Colvane's three classes, and
// the work of DllGetClassObject.
#ifndef COLVANE_CLASS_FACTORY_H
#define COLVANE_CLASS_FACTORY_H

#include "com_object.h"
#include "module_state.h"

#include <windows.h>
#include <unknwn.h>

// The factory of one class. `Class` says what it makes: `Class::Object`
// (made by `Object::create()` with one reference), the answer to an outer
// object (`Class::OUTER_ANSWER`: Colvane aggregates nothing) and the
// interfaces it hands out (`Class::handsOut(riid)`). Every call of
// DllGetClassObject makes a factory of its own; it takes part in the
// module's reference count like the objects do and keeps no other state.
template <class Class> class ClassFactory final : public ComObject<IClassFactory, IID_IClassFactory> {
public:
    static ClassFactory *create()
    {
        return new ClassFactory();
    }

    // The checks come in one order for every class, each before the result
    // place is touched: an outer object, then a missing result place.
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (outer != nullptr)
            return Class::OUTER_ANSWER;
        if (ppv == nullptr)
            return E_INVALIDARG;
        *ppv = nullptr;
        if (!Class::handsOut(riid))
            return E_NOINTERFACE;
        typename Class::Object *object = Class::Object::create();
        if (object == nullptr)
            return E_OUTOFMEMORY;
        // Refused: this Release destroys it again; given: the caller holds
        // the only reference.
        HRESULT result = object->QueryInterface(riid, ppv);
        object->Release();
        return result;
    }

    STDMETHODIMP LockServer(BOOL lock) override
    {
        return lockModule(lock);
    }

private:
    ClassFactory() = default;
};

// DllGetClassObject: a new factory for one of Colvane's classes, asked for
// `riid`.
HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void **ppv);

#endif
