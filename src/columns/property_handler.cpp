// property_handler.cpp - answering the property system from the database,
// and handing every other key to the chained handler.
#include "property_handler.h"

#include "colvane_ids.h"
#include "column_text.h"
#include "common/memory.h"
#include "property_handler_keys.h"
#include "value_edit.h"
#include "value_fetch.h"
#include "value_list.h"
#include "value_write.h"
#include "vesmer_properties.h"

#include <string.h>
#include <wchar.h>

namespace {

// How many of Colvane's handlers on this thread are opening their chained
// handler. A chain that leads back to Colvane (another handler installed
// later names Colvane as the one before it, and Colvane's Chained names
// that handler) would otherwise open handlers until the stack overflows:
// met again further down, Colvane answers its own keys alone.
thread_local int chainsBeingOpened = 0;

} // namespace

PropertyHandler *PropertyHandler::create()
{
    return new PropertyHandler();
}

PropertyHandler::PropertyHandler()
    : lock_(SLIM_LOCK_INIT), initialized_(false), name_(nullptr), chained_(nullptr), chainedAbility_(nullptr),
      chainedCount_(0), fetched_(false), fetchResult_(S_OK), values_{}, writable_(false), edited_{}, edits_{}
{
}

PropertyHandler::~PropertyHandler()
{
    if (chainedAbility_ != nullptr)
        chainedAbility_->Release();
    if (chained_ != nullptr)
        chained_->Release();
    releaseFileValues(&values_);
    releaseFileValues(&edits_);
    memFree(name_);
}

STDMETHODIMP PropertyHandler::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPropertyStore))
        *ppv = static_cast<IPropertyStore *>(this);
    else if (IsEqualIID(riid, IID_IInitializeWithStream))
        *ppv = static_cast<IInitializeWithStream *>(this);
    else if (IsEqualIID(riid, IID_IPropertyStoreCapabilities))
        *ppv = static_cast<IPropertyStoreCapabilities *>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) PropertyHandler::AddRef()
{
    return ComObject::AddRef();
}

STDMETHODIMP_(ULONG) PropertyHandler::Release()
{
    return ComObject::Release();
}

// A handler that fails to start is left out: the file is served alone. It
// gets the caller's mode, so that a caller that opened the file for writing
// can still edit and commit the chained handler's own tags.
void PropertyHandler::openChainedHandler(IStream *stream, DWORD mode)
{
    CLSID clsid;
    if (chainsBeingOpened != 0 || !findChainedHandler(name_, &clsid))
        return;
    ++chainsBeingOpened;
    openChainedStore(clsid, stream, mode);
    --chainsBeingOpened;
}

void PropertyHandler::openChainedStore(const CLSID &clsid, IStream *stream, DWORD mode)
{
    IInitializeWithStream *initializer = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                                reinterpret_cast<void **>(&initializer))))
        return;
    LARGE_INTEGER start = {};
    IPropertyStore *store = nullptr;
    if (SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
        SUCCEEDED(initializer->Initialize(stream, mode)) &&
        SUCCEEDED(initializer->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store)))) {
        DWORD count = 0;
        if (SUCCEEDED(store->GetCount(&count))) {
            chained_ = store;
            chainedCount_ = count;
            if (FAILED(store->QueryInterface(IID_IPropertyStoreCapabilities,
                                             reinterpret_cast<void **>(&chainedAbility_))))
                chainedAbility_ = nullptr;
        } else {
            store->Release();
        }
    }
    initializer->Release();
}

STDMETHODIMP PropertyHandler::Initialize(IStream *stream, DWORD mode)
{
    if (stream == nullptr)
        return E_INVALIDARG;
    lockExclusive(&lock_);
    HRESULT result = S_OK;
    if (initialized_) {
        result = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    } else {
        STATSTG status = {};
        result = stream->Stat(&status, STATFLAG_DEFAULT);
        if (SUCCEEDED(result)) {
            name_ = copyWideText(lastPathComponent(status.pwcsName != nullptr ? status.pwcsName : L""));
            CoTaskMemFree(status.pwcsName);
            result = name_ != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        if (SUCCEEDED(result)) {
            openChainedHandler(stream, mode);
            writable_ = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
            initialized_ = true;
        }
    }
    unlockExclusive(&lock_);
    return result;
}

STDMETHODIMP PropertyHandler::GetCount(DWORD *count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = chainedCount_ + VESMER_PROPERTY_COUNT;
    return S_OK;
}

STDMETHODIMP PropertyHandler::GetAt(DWORD index, PROPERTYKEY *key)
{
    if (key == nullptr)
        return E_POINTER;
    if (index < chainedCount_)
        return chained_->GetAt(index, key);
    if (index - chainedCount_ < VESMER_PROPERTY_COUNT) {
        *key = VESMER_PROPERTY_KEYS[index - chainedCount_];
        return S_OK;
    }
    return E_INVALIDARG;
}

// Fetches both values once per object; a failure leaves them empty (the
// fetch has made sure that it cost one bounded wait at most).
void PropertyHandler::ensureFetched()
{
    lockExclusive(&lock_);
    fetchLocked();
    unlockExclusive(&lock_);
}

HRESULT PropertyHandler::fetchLocked()
{
    if (!fetched_ && name_ != nullptr) {
        fetchResult_ = fetchFileValues(name_, &values_);
        fetched_ = true;
    }
    return fetchResult_;
}

STDMETHODIMP PropertyHandler::GetValue(REFPROPERTYKEY key, PROPVARIANT *value)
{
    if (value == nullptr)
        return E_POINTER;
    PropVariantInit(value);
    int index = vesmerPropertyIndex(key);
    if (index < 0)
        return chained_ != nullptr ? chained_->GetValue(key, value) : S_OK;
    ensureFetched();
    lockShared(&lock_);
    HRESULT result = storeValueList(values_.texts[index], VESMER_PROPERTY_MULTIPLE[index], value);
    unlockShared(&lock_);
    return result;
}

STDMETHODIMP PropertyHandler::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value)
{
    int index = vesmerPropertyIndex(key);
    if (index >= 0)
        return setVesmerValue(index, value);
    if (chained_ == nullptr)
        return STG_E_ACCESSDENIED;
    return chained_->SetValue(key, value);
}

// The new value is kept until Commit. The values it replaces are those
// shown: they are fetched now if they have not been, and the write at
// Commit expects them. A value that keeps what is shown is no edit.
HRESULT PropertyHandler::setVesmerValue(int index, REFPROPVARIANT value)
{
    if (!writable_)
        return STG_E_ACCESSDENIED;
    HRESULT result = checkFileHasRecord(name_);
    if (FAILED(result))
        return result;
    wchar_t *list = nullptr;
    result = readEditedValues(value, VESMER_PROPERTY_MULTIPLE[index], &list);
    if (FAILED(result))
        return result;
    lockExclusive(&lock_);
    result = fetchLocked();
    if (SUCCEEDED(result)) {
        memFree(edits_.texts[index]);
        edits_.texts[index] = nullptr;
        edited_[index] = !editKeepsShownValues(values_.texts[index], list, VESMER_PROPERTY_MULTIPLE[index]);
        if (edited_[index]) {
            edits_.texts[index] = list;
            list = nullptr;
        }
    }
    unlockExclusive(&lock_);
    memFree(list);
    return result;
}

void PropertyHandler::forgetEdits()
{
    releaseFileValues(&edits_);
    for (bool &edited : edited_)
        edited = false;
}

// Writes the edits, then forgets them and the values shown, whatever the
// outcome: the next GetValue fetches what the database holds now (after a
// conflict, the other writer's values), past the process's cache.
HRESULT PropertyHandler::commitVesmerValues()
{
    lockExclusive(&lock_);
    bool any = false;
    for (bool edited : edited_)
        any = any || edited;
    HRESULT result = S_OK;
    if (any) {
        result = writeFileValues(name_, values_, edits_, edited_);
        forgetEdits();
        forgetCachedValues(name_);
        releaseFileValues(&values_);
        fetched_ = false;
    }
    unlockExclusive(&lock_);
    return result;
}

// The Vesmer values first, then the chained handler's own; the first
// failure is the result, and a failure of the first does not keep the
// chained handler from committing the file's own tags.
STDMETHODIMP PropertyHandler::Commit()
{
    HRESULT vesmer = commitVesmerValues();
    HRESULT chained = chained_ != nullptr ? chained_->Commit() : S_OK;
    return FAILED(vesmer) ? vesmer : chained;
}

STDMETHODIMP PropertyHandler::IsPropertyWritable(REFPROPERTYKEY key)
{
    if (vesmerPropertyIndex(key) >= 0)
        return S_OK;
    if (chained_ == nullptr)
        return S_FALSE;
    // A handler without the capabilities interface takes what SetValue takes.
    return chainedAbility_ != nullptr ? chainedAbility_->IsPropertyWritable(key) : S_OK;
}
