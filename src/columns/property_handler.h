// property_handler.h - the COM object through which the property system
// (the details view of Windows Vista to 11, the indexer) asks for the two
// Vesmer properties of one file.
#ifndef COLVANE_PROPERTY_HANDLER_H
#define COLVANE_PROPERTY_HANDLER_H

#include "com_object.h"
#include "slim_lock.h"
#include "value_cache.h"

#include <windows.h>
#include <propsys.h>
#include <shobjidl.h>

// One object per file: initialised once with the file's stream, then asked
// for keys and values. When the file's type had a handler before Colvane
// (the one registration recorded as Chained), that handler is created
// beside it, initialised read-only with the same stream, and answers every
// key but the two Vesmer ones; a Colvane handler made further down that
// chain on the same thread chains to nothing. Made with one reference, the caller's; its
// methods may be called from any thread, one call at a time or several.
// Opened for writing, it takes new Vesmer values with SetValue and writes
// them at Commit, each only while the database still holds the values this
// object showed (value_write.h).
class PropertyHandler final : public ComObject<IPropertyStore, IID_IPropertyStore>,
                              public IInitializeWithStream,
                              public IPropertyStoreCapabilities {
public:
    // A new object with its count at 1; null without memory.
    static PropertyHandler *create();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Initialize(IStream *stream, DWORD mode) override;

    STDMETHODIMP GetCount(DWORD *count) override;
    STDMETHODIMP GetAt(DWORD index, PROPERTYKEY *key) override;
    STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT *value) override;
    STDMETHODIMP SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override;
    STDMETHODIMP Commit() override;

    STDMETHODIMP IsPropertyWritable(REFPROPERTYKEY key) override;

private:
    PropertyHandler();
    ~PropertyHandler() override;

    void openChainedHandler(IStream *stream, DWORD mode);
    void openChainedStore(const CLSID &clsid, IStream *stream, DWORD mode);
    void ensureFetched();
    // ensureFetched for a caller that holds the lock; the fetch's result.
    HRESULT fetchLocked();
    HRESULT setVesmerValue(int index, REFPROPVARIANT value);
    HRESULT commitVesmerValues();
    void forgetEdits();

    SlimLock lock_;
    bool initialized_;
    wchar_t *name_;                              // the file's last path component
    IPropertyStore *chained_;                    // null: served alone
    IPropertyStoreCapabilities *chainedAbility_; // null when the chained one has none
    DWORD chainedCount_;
    bool fetched_;
    HRESULT fetchResult_;
    FileValues values_;
    bool writable_; // initialised with a mode that allows writing
    // Values set and not yet committed: edits_.texts[i] when edited_[i].
    bool edited_[VESMER_PROPERTY_COUNT];
    FileValues edits_;
};

#endif
