// fake_system_handler.cpp - a stand-in for the system's own media property
// handler, for the tests of chaining: it answers System.Title with the
// first line of the file's content after "TITLE=", read from where the
// stream stands when it is initialised (so a stream handed on without
// being rewound shows no title), and remembers the mode it was given.
// SetValue keeps a new title in memory; Commit fails with
// STG_E_ACCESSDENIED when the handler was initialised read-only.
//
// A second class stands for another vendor's chaining handler: it opens
// the class named by the value Previous of its own CLSID key, initialised
// with the same stream, and answers every key through it. Nested more than
// CHAIN_DEPTH_LIMIT deep on one thread it refuses to start, so that a chain
// that loops shows as a deep chain instead of overflowing the stack.
#include <windows.h>
#include <objbase.h>
#include <propsys.h>
#include <shobjidl.h>

#include <string.h>
#include <wchar.h>

#include <string>

namespace {

// {a41d7b3d-859f-432d-9f9f-e978d9770459}
const CLSID CLSID_FAKE_SYSTEM_HANDLER = {
    0xa41d7b3d, 0x859f, 0x432d, {0x9f, 0x9f, 0xe9, 0x78, 0xd9, 0x77, 0x04, 0x59}};
const PROPERTYKEY TITLE_KEY = {{0xf29f85e0, 0x4ff9, 0x1068, {0xab, 0x91, 0x08, 0x00, 0x2b, 0x27, 0xb3, 0xd9}},
                               2};
// {a41d7b3e-859f-432d-9f9f-e978d9770459}
const CLSID CLSID_FAKE_CHAINING_HANDLER = {
    0xa41d7b3e, 0x859f, 0x432d, {0x9f, 0x9f, 0xe9, 0x78, 0xd9, 0x77, 0x04, 0x59}};
const wchar_t CHAINING_CLASS_KEY[] = L"CLSID\\{a41d7b3e-859f-432d-9f9f-e978d9770459}";
const int CHAIN_DEPTH_LIMIT = 8;
thread_local int chainDepth = 0;
const char TITLE_PREFIX[] = "TITLE=";
const int TITLE_CAPACITY = 256;

volatile LONG objectCount = 0;

bool isTitle(REFPROPERTYKEY key)
{
    return IsEqualGUID(key.fmtid, TITLE_KEY.fmtid) && key.pid == TITLE_KEY.pid;
}

// What both stand-ins share: their three interfaces, a reference count
// that starts at 1 for the caller, and a share in the DLL's object count.
class FakeStore : public IInitializeWithStream, public IPropertyStore, public IPropertyStoreCapabilities {
public:
    FakeStore()
    {
        InterlockedIncrement(&objectCount);
    }

    virtual ~FakeStore()
    {
        InterlockedDecrement(&objectCount);
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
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

    STDMETHODIMP_(ULONG) AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&references_));
    }

    STDMETHODIMP_(ULONG) Release() override
    {
        LONG count = InterlockedDecrement(&references_);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }

private:
    volatile LONG references_ = 1;
};

class FakeHandler final : public FakeStore {
public:
    STDMETHODIMP Initialize(IStream *stream, DWORD mode) override
    {
        if (stream == nullptr)
            return E_INVALIDARG;
        mode_ = mode;
        char content[TITLE_CAPACITY] = "";
        ULONG read = 0;
        stream->Read(content, TITLE_CAPACITY - 1, &read);
        content[read] = '\0';
        if (strncmp(content, TITLE_PREFIX, sizeof TITLE_PREFIX - 1) == 0) {
            char *line = content + sizeof TITLE_PREFIX - 1;
            line[strcspn(line, "\r\n")] = '\0';
            MultiByteToWideChar(CP_UTF8, 0, line, -1, title_, TITLE_CAPACITY);
        }
        return S_OK;
    }

    STDMETHODIMP GetCount(DWORD *count) override
    {
        *count = 1;
        return S_OK;
    }

    STDMETHODIMP GetAt(DWORD index, PROPERTYKEY *key) override
    {
        if (index != 0)
            return E_INVALIDARG;
        *key = TITLE_KEY;
        return S_OK;
    }

    STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT *value) override
    {
        PropVariantInit(value);
        if (!isTitle(key) || title_[0] == L'\0')
            return S_OK;
        size_t size = (wcslen(title_) + 1) * sizeof(wchar_t);
        value->pwszVal = static_cast<wchar_t *>(CoTaskMemAlloc(size));
        if (value->pwszVal == nullptr)
            return E_OUTOFMEMORY;
        memcpy(value->pwszVal, title_, size);
        value->vt = VT_LPWSTR;
        return S_OK;
    }

    STDMETHODIMP SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        if (!isTitle(key))
            return STG_E_ACCESSDENIED;
        if (value.vt != VT_LPWSTR || value.pwszVal == nullptr)
            return E_INVALIDARG;
        lstrcpynW(title_, value.pwszVal, TITLE_CAPACITY);
        return S_OK;
    }

    STDMETHODIMP Commit() override
    {
        return (mode_ & (STGM_WRITE | STGM_READWRITE)) != 0 ? S_OK : STG_E_ACCESSDENIED;
    }

    STDMETHODIMP IsPropertyWritable(REFPROPERTYKEY key) override
    {
        return isTitle(key) ? S_OK : S_FALSE;
    }

private:
    DWORD mode_ = 0;
    wchar_t title_[TITLE_CAPACITY] = L"";
};

// The chaining handler: everything through the previous handler's store.
class FakeChainingHandler final : public FakeStore {
public:
    ~FakeChainingHandler() override
    {
        if (previous_ != nullptr)
            previous_->Release();
    }

    STDMETHODIMP Initialize(IStream *stream, DWORD mode) override
    {
        if (stream == nullptr)
            return E_INVALIDARG;
        if (chainDepth >= CHAIN_DEPTH_LIMIT)
            return E_FAIL;
        wchar_t text[64];
        LONG size = sizeof text;
        CLSID previous;
        if (RegQueryValueW(HKEY_CLASSES_ROOT, (std::wstring(CHAINING_CLASS_KEY) + L"\\Previous").c_str(),
                           text, &size) != ERROR_SUCCESS ||
            CLSIDFromString(text, &previous) != S_OK)
            return S_OK;
        ++chainDepth;
        IInitializeWithStream *initializer = nullptr;
        if (SUCCEEDED(CoCreateInstance(previous, nullptr, CLSCTX_INPROC_SERVER, IID_IInitializeWithStream,
                                       reinterpret_cast<void **>(&initializer)))) {
            if (FAILED(initializer->Initialize(stream, mode)) ||
                FAILED(
                    initializer->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&previous_))))
                previous_ = nullptr;
            initializer->Release();
        }
        --chainDepth;
        return S_OK;
    }

    STDMETHODIMP GetCount(DWORD *count) override
    {
        *count = 0;
        return previous_ != nullptr ? previous_->GetCount(count) : S_OK;
    }

    STDMETHODIMP GetAt(DWORD index, PROPERTYKEY *key) override
    {
        return previous_ != nullptr ? previous_->GetAt(index, key) : E_INVALIDARG;
    }

    STDMETHODIMP GetValue(REFPROPERTYKEY key, PROPVARIANT *value) override
    {
        PropVariantInit(value);
        return previous_ != nullptr ? previous_->GetValue(key, value) : S_OK;
    }

    STDMETHODIMP SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        return previous_ != nullptr ? previous_->SetValue(key, value) : STG_E_ACCESSDENIED;
    }

    STDMETHODIMP Commit() override
    {
        return previous_ != nullptr ? previous_->Commit() : S_OK;
    }

    STDMETHODIMP IsPropertyWritable(REFPROPERTYKEY) override
    {
        return S_FALSE;
    }

private:
    IPropertyStore *previous_ = nullptr;
};

template <class Handler> class FakeFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory *>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

    // One static factory: its references do not keep the DLL loaded.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }

    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }

    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        Handler *handler = new Handler();
        HRESULT result = handler->QueryInterface(riid, ppv);
        handler->Release();
        return result;
    }

    STDMETHODIMP LockServer(BOOL) override
    {
        return S_OK;
    }
};

FakeFactory<FakeHandler> factory;
FakeFactory<FakeChainingHandler> chainingFactory;

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    if (IsEqualCLSID(rclsid, CLSID_FAKE_SYSTEM_HANDLER))
        return factory.QueryInterface(riid, ppv);
    if (IsEqualCLSID(rclsid, CLSID_FAKE_CHAINING_HANDLER))
        return chainingFactory.QueryInterface(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    return objectCount == 0 ? S_OK : S_FALSE;
}
