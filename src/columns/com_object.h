// com_object.h - what Colvane's COM objects share: one interface besides
// IUnknown, a reference count that starts at 1 for the caller, and a share
// in the module's count, so that Colvane may be unloaded exactly when none
// of its objects exists.
#ifndef COLVANE_COM_OBJECT_H
#define COLVANE_COM_OBJECT_H

#include "common/memory.h"
#include "module_state.h"

#include <windows.h>
#include <unknwn.h>

template <class Interface, const IID &interfaceId> class ComObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_INVALIDARG;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, interfaceId)) {
            *ppv = static_cast<Interface *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    STDMETHODIMP_(ULONG) AddRef() override
    {
        moduleAddRef();
        return static_cast<ULONG>(InterlockedIncrement(&referenceCount_));
    }

    STDMETHODIMP_(ULONG) Release() override
    {
        LONG count = InterlockedDecrement(&referenceCount_);
        if (count == 0)
            delete this;
        // Lowered last: once it reaches zero, Colvane may be unloaded.
        moduleRelease();
        return static_cast<ULONG>(count);
    }

    // Objects live on the heap of the allocation wrappers, so that the
    // tests can make their allocation fail.
    static void *operator new(size_t size) noexcept
    {
        return memAlloc(size);
    }

    static void operator delete(void *block) noexcept
    {
        memFree(block);
    }

protected:
    ComObject() : referenceCount_(1)
    {
        moduleAddRef();
    }

    virtual ~ComObject() = default;

private:
    volatile LONG referenceCount_;
};

#endif
