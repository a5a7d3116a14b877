// property_handler.cpp - answering the property system from the database,
// and handing every other key to the chained handler.
#include "property_handler.h"

#include "colvane_ids.h"
#include "common/memory.h"
#include "property_handler_keys.h"
#include "value_fetch.h"
#include "vesmer_properties.h"

#include <string.h>
#include <wchar.h>

namespace {

// The last path component: Windows gives the name alone, Wine the full path.
wchar_t *lastComponentCopy(const wchar_t *path)
{
    const wchar_t *start = path;
    for (const wchar_t *c = path; *c != L'\0'; ++c)
        if (*c == L'\\' || *c == L'/')
            start = c + 1;
    size_t size = (wcslen(start) + 1) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(memAlloc(size));
    if (copy != nullptr)
        memcpy(copy, start, size);
    return copy;
}

HRESULT storeText(const wchar_t *text, PROPVARIANT *value)
{
    if (text == nullptr)
        return S_OK; // VT_EMPTY
    size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(CoTaskMemAlloc(size));
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    memcpy(copy, text, size);
    value->vt = VT_LPWSTR;
    value->pwszVal = copy;
    return S_OK;
}

} // namespace

PropertyHandler *PropertyHandler::create()
{
    return new PropertyHandler();
}

PropertyHandler::PropertyHandler()
    : lock(SRWLOCK_INIT), initialized(false), name(nullptr), chained(nullptr), chainedAbility(nullptr),
      chainedCount(0), fetched(false), values{}
{
}

PropertyHandler::~PropertyHandler()
{
    if (chainedAbility != nullptr)
        chainedAbility->Release();
    if (chained != nullptr)
        chained->Release();
    releaseFileValues(&values);
    memFree(name);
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

// A handler that fails to start is left out: the file is served alone.
void PropertyHandler::openChainedHandler(IStream *stream)
{
    CLSID clsid;
    if (!findChainedHandler(name, &clsid))
        return;
    IInitializeWithStream *initializer = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                                reinterpret_cast<void **>(&initializer))))
        return;
    LARGE_INTEGER start = {};
    IPropertyStore *store = nullptr;
    if (SUCCEEDED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) &&
        SUCCEEDED(initializer->Initialize(stream, STGM_READ)) &&
        SUCCEEDED(initializer->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store)))) {
        DWORD count = 0;
        if (SUCCEEDED(store->GetCount(&count))) {
            chained = store;
            chainedCount = count;
            if (FAILED(store->QueryInterface(IID_IPropertyStoreCapabilities,
                                             reinterpret_cast<void **>(&chainedAbility))))
                chainedAbility = nullptr;
        } else {
            store->Release();
        }
    }
    initializer->Release();
}

STDMETHODIMP PropertyHandler::Initialize(IStream *stream, DWORD)
{
    if (stream == nullptr)
        return E_INVALIDARG;
    AcquireSRWLockExclusive(&lock);
    HRESULT result = S_OK;
    if (initialized) {
        result = HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    } else {
        STATSTG status = {};
        result = stream->Stat(&status, STATFLAG_DEFAULT);
        if (SUCCEEDED(result)) {
            name = lastComponentCopy(status.pwcsName != nullptr ? status.pwcsName : L"");
            CoTaskMemFree(status.pwcsName);
            result = name != nullptr ? S_OK : E_OUTOFMEMORY;
        }
        if (SUCCEEDED(result)) {
            openChainedHandler(stream);
            initialized = true;
        }
    }
    ReleaseSRWLockExclusive(&lock);
    return result;
}

STDMETHODIMP PropertyHandler::GetCount(DWORD *count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = chainedCount + VESMER_PROPERTY_COUNT;
    return S_OK;
}

STDMETHODIMP PropertyHandler::GetAt(DWORD index, PROPERTYKEY *key)
{
    if (key == nullptr)
        return E_POINTER;
    if (index < chainedCount)
        return chained->GetAt(index, key);
    if (index - chainedCount < VESMER_PROPERTY_COUNT) {
        *key = VESMER_PROPERTY_KEYS[index - chainedCount];
        return S_OK;
    }
    return E_INVALIDARG;
}

// Fetches both values once per object; a failure leaves them empty (the
// fetch has made sure that it cost one bounded wait at most).
void PropertyHandler::ensureFetched()
{
    AcquireSRWLockExclusive(&lock);
    if (!fetched && name != nullptr) {
        fetchFileValues(name, &values);
        fetched = true;
    }
    ReleaseSRWLockExclusive(&lock);
}

STDMETHODIMP PropertyHandler::GetValue(REFPROPERTYKEY key, PROPVARIANT *value)
{
    if (value == nullptr)
        return E_POINTER;
    PropVariantInit(value);
    int index = vesmerPropertyIndex(key);
    if (index < 0)
        return chained != nullptr ? chained->GetValue(key, value) : S_OK;
    ensureFetched();
    AcquireSRWLockShared(&lock);
    HRESULT result = storeText(values.texts[index], value);
    ReleaseSRWLockShared(&lock);
    return result;
}

STDMETHODIMP PropertyHandler::SetValue(REFPROPERTYKEY key, REFPROPVARIANT value)
{
    if (vesmerPropertyIndex(key) >= 0 || chained == nullptr)
        return STG_E_ACCESSDENIED;
    return chained->SetValue(key, value);
}

STDMETHODIMP PropertyHandler::Commit()
{
    return chained != nullptr ? chained->Commit() : S_OK;
}

STDMETHODIMP PropertyHandler::IsPropertyWritable(REFPROPERTYKEY key)
{
    if (vesmerPropertyIndex(key) >= 0 || chained == nullptr)
        return S_FALSE;
    // A handler without the capabilities interface takes what SetValue takes.
    return chainedAbility != nullptr ? chainedAbility->IsPropertyWritable(key) : S_OK;
}
