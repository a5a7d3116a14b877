// property_handler_test.cpp - the property handler through Colvane.dll's
// exports: its COM rules, its keys alone and chained to the stand-in for
// the system's handler (FakeSystemHandler.dll beside this program).
#include "colvane_ids.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <propsys.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <string>

namespace {

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE *)();

const PROPERTYKEY TITLE_KEY = {{0xf29f85e0, 0x4ff9, 0x1068, {0xab, 0x91, 0x08, 0x00, 0x2b, 0x27, 0xb3, 0xd9}},
                               2};
const PROPERTYKEY VESMER_TITLE = {FMTID_VesmerProperties, 2};
const PROPERTYKEY VESMER_AUTHOR = {FMTID_VesmerProperties, 3};
const wchar_t FAKE_CLSID_TEXT[] = L"{a41d7b3d-859f-432d-9f9f-e978d9770459}";
const wchar_t FAKE_CLASS_KEY[] = L"CLSID\\{a41d7b3d-859f-432d-9f9f-e978d9770459}";
// Extensions of the tests' own, so the prefix's real types are untouched;
// one per test, since Colvane remembers a type's chained handler a while.
const wchar_t CHAINED_EXTENSION_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.vesmerchaintest";
const wchar_t BROKEN_CHAIN_EXTENSION_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.vesmerbrokenchain";
const wchar_t LOOPING_CHAIN_EXTENSION_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.vesmerchainloop";
// The stand-in for another vendor's chaining handler, and Colvane's class.
const wchar_t CHAINING_CLSID_TEXT[] = L"{a41d7b3e-859f-432d-9f9f-e978d9770459}";
const wchar_t CHAINING_CLASS_KEY[] = L"CLSID\\{a41d7b3e-859f-432d-9f9f-e978d9770459}";
const wchar_t COLVANE_CLSID_TEXT[] = L"{832e44c7-fccc-4765-bf26-83b0dfeca641}";
const wchar_t COLVANE_CLASS_KEY[] = L"CLSID\\{832e44c7-fccc-4765-bf26-83b0dfeca641}";

bool sameKey(const PROPERTYKEY &a, const PROPERTYKEY &b)
{
    return IsEqualGUID(a.fmtid, b.fmtid) && a.pid == b.pid;
}

std::wstring besideProgram(const wchar_t *name)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wcscpy(wcsrchr(path, L'\\') + 1, name);
    return path;
}

void setText(HKEY root, const wchar_t *keyPath, const wchar_t *valueName, const std::wstring &text)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, keyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::wstring textOf(IPropertyStore *store, const PROPERTYKEY &key)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    EXPECT_EQ(store->GetValue(key, &value), S_OK);
    std::wstring text = value.vt == VT_LPWSTR ? value.pwszVal : (value.vt == VT_EMPTY ? L"<empty>" : L"<?>");
    PropVariantClear(&value);
    return text;
}

// A string value that points at `text`, which it does not own: never cleared.
PROPVARIANT borrowedString(const wchar_t *text)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<wchar_t *>(text);
    return value;
}

class PropertyHandlerDll : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        module_ = LoadLibraryW(besideProgram(L"Colvane.dll").c_str());
        ASSERT_NE(module_, nullptr);
        getClassObject_ = reinterpret_cast<GetClassObjectFunction>(
            reinterpret_cast<void *>(GetProcAddress(module_, "DllGetClassObject")));
        canUnloadNow_ = reinterpret_cast<CanUnloadNowFunction>(
            reinterpret_cast<void *>(GetProcAddress(module_, "DllCanUnloadNow")));
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }

    static void TearDownTestSuite()
    {
        CoUninitialize();
        FreeLibrary(module_);
    }

    void SetUp() override
    {
        ASSERT_EQ(canUnloadNow_(), S_OK) << "an earlier test left an object alive";
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        workFolder_ = std::wstring(folder) + L"colvane-property-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(workFolder_.c_str(), nullptr);
    }

    void TearDown() override
    {
        EXPECT_EQ(canUnloadNow_(), S_OK) << "the test left an object alive";
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, CHAINED_EXTENSION_KEY);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, BROKEN_CHAIN_EXTENSION_KEY);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, LOOPING_CHAIN_EXTENSION_KEY);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, FAKE_CLASS_KEY);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, CHAINING_CLASS_KEY);
        if (registeredColvane_)
            RegDeleteTreeW(HKEY_CLASSES_ROOT, COLVANE_CLASS_KEY);
        for (const std::wstring &file : files_)
            DeleteFileW(file.c_str());
        RemoveDirectoryW(workFolder_.c_str());
    }

    std::wstring makeFile(const std::wstring &name, const std::string &content)
    {
        std::wstring path = workFolder_ + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
        files_.push_back(path);
        return path;
    }

    static void installFakeAsChained()
    {
        std::wstring serverKey = std::wstring(FAKE_CLASS_KEY) + L"\\InProcServer32";
        setText(HKEY_CLASSES_ROOT, serverKey.c_str(), nullptr, besideProgram(L"FakeSystemHandler.dll"));
        setText(HKEY_CLASSES_ROOT, serverKey.c_str(), L"ThreadingModel", L"Both");
        setText(HKEY_LOCAL_MACHINE, CHAINED_EXTENSION_KEY, nullptr,
                L"{832e44c7-fccc-4765-bf26-83b0dfeca641}");
        setText(HKEY_LOCAL_MACHINE, CHAINED_EXTENSION_KEY, L"Chained", FAKE_CLSID_TEXT);
    }

    // Colvane's class as COM finds it, so that another handler can make it.
    void registerColvaneClass()
    {
        std::wstring serverKey = std::wstring(COLVANE_CLASS_KEY) + L"\\InProcServer32";
        setText(HKEY_CLASSES_ROOT, serverKey.c_str(), nullptr, besideProgram(L"Colvane.dll"));
        setText(HKEY_CLASSES_ROOT, serverKey.c_str(), L"ThreadingModel", L"Both");
        registeredColvane_ = true;
    }

    static IUnknown *makeHandler()
    {
        IClassFactory *factory = nullptr;
        EXPECT_EQ(getClassObject_(CLSID_VesmerPropertyHandler, IID_IClassFactory,
                                  reinterpret_cast<void **>(&factory)),
                  S_OK);
        IUnknown *handler = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&handler)), S_OK);
        factory->Release();
        return handler;
    }

    // A handler initialised with a stream of the file, left standing at the
    // file's end: a chained handler must get it rewound.
    static IPropertyStore *openHandler(const std::wstring &path, DWORD mode = STGM_READ)
    {
        IUnknown *handler = makeHandler();
        IInitializeWithStream *initializer = nullptr;
        EXPECT_EQ(handler->QueryInterface(IID_IInitializeWithStream, reinterpret_cast<void **>(&initializer)),
                  S_OK);
        IStream *stream = nullptr;
        EXPECT_EQ(SHCreateStreamOnFileEx(path.c_str(), mode | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL,
                                         FALSE, nullptr, &stream),
                  S_OK);
        LARGE_INTEGER end = {};
        stream->Seek(end, STREAM_SEEK_END, nullptr);
        EXPECT_EQ(initializer->Initialize(stream, mode), S_OK);
        EXPECT_EQ(initializer->Initialize(stream, mode), HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED));
        EXPECT_EQ(initializer->Initialize(nullptr, STGM_READ), E_INVALIDARG);
        stream->Release();
        initializer->Release();
        IPropertyStore *store = nullptr;
        EXPECT_EQ(handler->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store)), S_OK);
        handler->Release();
        return store;
    }

    static HMODULE module_;
    static GetClassObjectFunction getClassObject_;
    static CanUnloadNowFunction canUnloadNow_;
    std::wstring workFolder_;
    std::vector<std::wstring> files_;
    bool registeredColvane_ = false;
};

HMODULE PropertyHandlerDll::module_ = nullptr;
GetClassObjectFunction PropertyHandlerDll::getClassObject_ = nullptr;
CanUnloadNowFunction PropertyHandlerDll::canUnloadNow_ = nullptr;

TEST_F(PropertyHandlerDll, FactoryRefusesAnOuterObjectBeforeTouchingTheResult)
{
    IClassFactory *factory = nullptr;
    ASSERT_EQ(
        getClassObject_(CLSID_VesmerPropertyHandler, IID_IClassFactory, reinterpret_cast<void **>(&factory)),
        S_OK);
    void *untouched = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown *>(factory), IID_IUnknown, &untouched),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(untouched, reinterpret_cast<void *>(0x1));
    void *object = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_INVALIDARG);
    factory->Release();
}

TEST_F(PropertyHandlerDll, OneObjectAnswersItsThreeInterfacesAndHoldsTheModule)
{
    IUnknown *handler = makeHandler();
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    const IID *interfaces[] = {&IID_IInitializeWithStream, &IID_IPropertyStore,
                               &IID_IPropertyStoreCapabilities};
    for (const IID *iid : interfaces) {
        IUnknown *face = nullptr;
        ASSERT_EQ(handler->QueryInterface(*iid, reinterpret_cast<void **>(&face)), S_OK);
        IUnknown *identity = nullptr;
        ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity)), S_OK);
        EXPECT_EQ(identity, handler) << "every interface leads back to one object";
        identity->Release();
        face->Release();
    }
    void *none = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(handler->QueryInterface(IID_IColumnProvider, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(handler->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(PropertyHandlerDll, ServedAloneItHasOnlyItsTwoKeys)
{
    // No marker, no type with a chained handler: no value, and no network.
    IPropertyStore *store = openHandler(makeFile(L"Plain.vesmeralone", "TITLE=Not read\n"));
    DWORD count = 0;
    EXPECT_EQ(store->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    PROPERTYKEY key;
    EXPECT_EQ(store->GetAt(0, &key), S_OK);
    EXPECT_TRUE(sameKey(key, VESMER_TITLE));
    EXPECT_EQ(store->GetAt(1, &key), S_OK);
    EXPECT_TRUE(sameKey(key, VESMER_AUTHOR));
    EXPECT_EQ(store->GetAt(2, &key), E_INVALIDARG);
    EXPECT_EQ(textOf(store, VESMER_TITLE), L"<empty>");
    EXPECT_EQ(textOf(store, VESMER_AUTHOR), L"<empty>");
    EXPECT_EQ(textOf(store, TITLE_KEY), L"<empty>");

    // Opened for reading, it takes no value; the Vesmer keys are writable
    // all the same (for a handler opened for writing).
    PROPVARIANT value = borrowedString(L"New");
    EXPECT_EQ(store->SetValue(VESMER_TITLE, value), STG_E_ACCESSDENIED);
    EXPECT_EQ(store->SetValue(TITLE_KEY, value), STG_E_ACCESSDENIED);
    EXPECT_EQ(store->Commit(), S_OK);
    IPropertyStoreCapabilities *capabilities = nullptr;
    ASSERT_EQ(store->QueryInterface(IID_IPropertyStoreCapabilities, reinterpret_cast<void **>(&capabilities)),
              S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(VESMER_TITLE), S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(VESMER_AUTHOR), S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(TITLE_KEY), S_FALSE);
    capabilities->Release();
    store->Release();
}

TEST_F(PropertyHandlerDll, ChainedHandlerAnswersEveryOtherKey)
{
    installFakeAsChained();
    IPropertyStore *store = openHandler(makeFile(L"Song.vesmerchaintest", "TITLE=Chained title\nmore\n"));
    DWORD count = 0;
    EXPECT_EQ(store->GetCount(&count), S_OK);
    ASSERT_EQ(count, 3u) << "the chained key, then the two Vesmer keys";
    PROPERTYKEY keys[3];
    for (DWORD i = 0; i < 3; ++i)
        EXPECT_EQ(store->GetAt(i, &keys[i]), S_OK);
    EXPECT_TRUE(sameKey(keys[0], TITLE_KEY));
    EXPECT_TRUE(sameKey(keys[1], VESMER_TITLE));
    EXPECT_TRUE(sameKey(keys[2], VESMER_AUTHOR));
    EXPECT_EQ(store->GetAt(3, &keys[0]), E_INVALIDARG);
    // The chained handler read its title from the start of the stream.
    EXPECT_EQ(textOf(store, TITLE_KEY), L"Chained title");
    EXPECT_EQ(textOf(store, VESMER_TITLE), L"<empty>");

    PROPVARIANT value = borrowedString(L"Edited title");
    EXPECT_EQ(store->SetValue(VESMER_AUTHOR, value), STG_E_ACCESSDENIED);
    EXPECT_EQ(store->SetValue(TITLE_KEY, value), S_OK);
    EXPECT_EQ(textOf(store, TITLE_KEY), L"Edited title");
    // The chained handler was initialised read-only, and says so at Commit.
    EXPECT_EQ(store->Commit(), STG_E_ACCESSDENIED);

    IPropertyStoreCapabilities *capabilities = nullptr;
    ASSERT_EQ(store->QueryInterface(IID_IPropertyStoreCapabilities, reinterpret_cast<void **>(&capabilities)),
              S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(TITLE_KEY), S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(VESMER_TITLE), S_OK);
    EXPECT_EQ(capabilities->IsPropertyWritable(VESMER_AUTHOR), S_OK);
    capabilities->Release();
    store->Release();

    // Opened for writing: a Vesmer value for a file without a marker is
    // refused, and the chained handler's own edit still commits.
    store = openHandler(makeFile(L"Song.vesmerchaintest", "TITLE=Chained title\n"), STGM_READWRITE);
    EXPECT_EQ(store->SetValue(VESMER_TITLE, value), MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0211));
    EXPECT_EQ(store->SetValue(TITLE_KEY, value), S_OK);
    EXPECT_EQ(store->Commit(), S_OK);
    store->Release();
    CoFreeUnusedLibraries();
}

TEST_F(PropertyHandlerDll, ChainedHandlerThatCannotBeMadeLeavesItServedAlone)
{
    // Chained names a class that is not registered.
    setText(HKEY_LOCAL_MACHINE, BROKEN_CHAIN_EXTENSION_KEY, L"Chained",
            L"{12345678-1234-1234-0102-030405060708}");
    IPropertyStore *store = openHandler(makeFile(L"Song.vesmerbrokenchain", "TITLE=Chained title\n"));
    DWORD count = 0;
    EXPECT_EQ(store->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(textOf(store, TITLE_KEY), L"<empty>");
    store->Release();
}

// Colvane chains to a handler installed after it that names Colvane as the
// one before it: the chain leads back to Colvane, which then answers its
// own keys alone instead of opening the chain again until the stack ends.
TEST_F(PropertyHandlerDll, ChainThatLeadsBackToColvaneIsOpenedOnce)
{
    registerColvaneClass();
    std::wstring serverKey = std::wstring(CHAINING_CLASS_KEY) + L"\\InProcServer32";
    setText(HKEY_CLASSES_ROOT, serverKey.c_str(), nullptr, besideProgram(L"FakeSystemHandler.dll"));
    setText(HKEY_CLASSES_ROOT, serverKey.c_str(), L"ThreadingModel", L"Both");
    setText(HKEY_CLASSES_ROOT, (std::wstring(CHAINING_CLASS_KEY) + L"\\Previous").c_str(), nullptr,
            COLVANE_CLSID_TEXT);
    setText(HKEY_LOCAL_MACHINE, LOOPING_CHAIN_EXTENSION_KEY, nullptr, COLVANE_CLSID_TEXT);
    setText(HKEY_LOCAL_MACHINE, LOOPING_CHAIN_EXTENSION_KEY, L"Chained", CHAINING_CLSID_TEXT);

    IPropertyStore *store = openHandler(makeFile(L"Song.vesmerchainloop", "TITLE=Not read\n"));
    DWORD count = 0;
    EXPECT_EQ(store->GetCount(&count), S_OK);
    EXPECT_EQ(count, 4u) << "the inner Colvane's two keys through the chain, then the outer one's two";
    PROPERTYKEY key;
    ASSERT_EQ(store->GetAt(2, &key), S_OK);
    EXPECT_TRUE(sameKey(key, VESMER_TITLE));
    EXPECT_EQ(textOf(store, VESMER_TITLE), L"<empty>");
    store->Release();
    CoFreeUnusedLibraries();
}

} // namespace
