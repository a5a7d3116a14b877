// com_rules_test.cpp - the COM rules of Colvane.dll, through its exports.
#include "colvane_ids.h"
#include "loaded_colvane.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>
#include <shlguid.h>

#include <string.h>

namespace {

const CLSID FOREIGN_CLSID = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};

class ColvaneDll : public LoadedColvane {
protected:
    static IClassFactory *makeFactory()
    {
        return factoryOf(CLSID_VesmerColumnProvider);
    }

    static IColumnProvider *makeProvider()
    {
        IClassFactory *factory = makeFactory();
        IColumnProvider *provider = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IColumnProvider, reinterpret_cast<void **>(&provider)),
                  S_OK);
        factory->Release();
        return provider;
    }
};

void *const GARBAGE = reinterpret_cast<void *>(0x1);

TEST_F(ColvaneDll, GetClassObjectRefusesAndLeavesNoFactory)
{
    struct Case {
        const CLSID *clsid;
        const IID *iid;
        HRESULT expected;
    } cases[] = {
        {&FOREIGN_CLSID, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&FOREIGN_CLSID, &IID_IUnknown, CLASS_E_CLASSNOTAVAILABLE},
        // A factory hands out only IUnknown and IClassFactory.
        {&CLSID_VesmerColumnProvider, &IID_IColumnProvider, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
        void *object = GARBAGE;
        EXPECT_EQ(getClassObject_(*c.clsid, *c.iid, &object), c.expected);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(canUnloadNow_(), S_OK);
    }
    EXPECT_EQ(getClassObject_(CLSID_VesmerColumnProvider, IID_IClassFactory, nullptr), E_INVALIDARG);
}

TEST_F(ColvaneDll, EachFactoryHoldsTheModuleUntilItsLastRelease)
{
    IUnknown *first = nullptr;
    ASSERT_EQ(getClassObject_(CLSID_VesmerColumnProvider, IID_IUnknown, reinterpret_cast<void **>(&first)),
              S_OK);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    IClassFactory *second = makeFactory();
    EXPECT_NE(static_cast<void *>(second), static_cast<void *>(first))
        << "every call makes a factory of its own";

    EXPECT_EQ(first->AddRef(), 2u);
    EXPECT_EQ(first->Release(), 1u);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_FALSE);
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ColvaneDll, FactoryInterfaces)
{
    IClassFactory *factory = makeFactory();
    void *object = GARBAGE;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &object), S_OK);
    EXPECT_EQ(object, factory);
    factory->Release();
    object = GARBAGE;
    EXPECT_EQ(factory->QueryInterface(IID_IClassFactory, &object), S_OK);
    EXPECT_EQ(object, factory);
    factory->Release();
    object = GARBAGE;
    EXPECT_EQ(factory->QueryInterface(IID_IColumnProvider, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_OK);
}

// A lock holds the module after its factory is gone, until it is unlocked;
// an unlock without a lock is refused and changes no count.
TEST_F(ColvaneDll, EveryFactoryLocksTheModule)
{
    for (const CLSID *clsid :
         {&CLSID_VesmerColumnProvider, &CLSID_VesmerPropertyHandler, &CLSID_VesmerPropertySheet}) {
        IClassFactory *factory = factoryOf(*clsid);
        ASSERT_NE(factory, nullptr);
        EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        EXPECT_EQ(factory->Release(), 0u);
        EXPECT_EQ(canUnloadNow_(), S_FALSE) << "locked twice";
        factory = factoryOf(*clsid);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        EXPECT_EQ(factory->Release(), 0u);
        EXPECT_EQ(canUnloadNow_(), S_FALSE) << "locked once";
        factory = factoryOf(*clsid);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
        EXPECT_EQ(factory->Release(), 0u);
        EXPECT_EQ(canUnloadNow_(), S_OK);
    }
}

TEST_F(ColvaneDll, CreateInstanceHandsOutOnlyTheColumnProvider)
{
    IClassFactory *factory = makeFactory();
    IUnknown *outer = factory;
    void *object = GARBAGE;
    // Aggregation is refused without touching the place for the result.
    for (const IID *iid : {&IID_IColumnProvider, &IID_IUnknown}) {
        object = GARBAGE;
        EXPECT_EQ(factory->CreateInstance(outer, *iid, &object), E_INVALIDARG);
        EXPECT_EQ(object, GARBAGE);
    }
    EXPECT_EQ(factory->CreateInstance(outer, IID_IColumnProvider, nullptr), E_INVALIDARG);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IColumnProvider, nullptr), E_INVALIDARG);
    object = GARBAGE;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IColumnProvider *provider = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IColumnProvider, reinterpret_cast<void **>(&provider)),
              S_OK);
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the provider still holds the module";
    EXPECT_EQ(provider->Release(), 0u) << "the reference it was made with is the caller's only one";
}

TEST_F(ColvaneDll, ProviderInterfaces)
{
    IColumnProvider *provider = makeProvider();
    void *object = GARBAGE;
    EXPECT_EQ(provider->QueryInterface(IID_IUnknown, &object), S_OK);
    EXPECT_EQ(object, provider);
    object = GARBAGE;
    EXPECT_EQ(provider->QueryInterface(IID_IColumnProvider, &object), S_OK);
    EXPECT_EQ(object, provider);
    object = GARBAGE;
    EXPECT_EQ(provider->QueryInterface(IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(provider->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->Release(), 2u);
    EXPECT_EQ(provider->Release(), 1u);

    EXPECT_EQ(provider->Initialize(nullptr), S_OK);
    EXPECT_EQ(provider->Release(), 0u);
}

TEST_F(ColvaneDll, GetColumnInfo)
{
    IColumnProvider *provider = makeProvider();
    struct Case {
        DWORD index;
        const wchar_t *title;
        const wchar_t *description;
    } columns[] = {
        {0, L"Vesmer Title", L"Title as stored in Vesmer."},
        {1, L"Vesmer Author", L"Author's title as stored in Vesmer."},
    };
    for (const Case &c : columns) {
        SCOPED_TRACE(c.index);
        SHCOLUMNINFO info;
        memset(&info, 0xCD, sizeof info);
        ASSERT_EQ(provider->GetColumnInfo(c.index, &info), S_OK);
        EXPECT_TRUE(IsEqualGUID(info.scid.fmtid, FMTID_VesmerColumns));
        EXPECT_EQ(info.scid.pid, c.index);
        EXPECT_EQ(info.vt, VT_BSTR);
        EXPECT_EQ(info.fmt, 0u);
        EXPECT_EQ(info.cChars, 30u);
        EXPECT_EQ(info.csFlags, 0u);
        EXPECT_STREQ(info.wszTitle, c.title);
        EXPECT_STREQ(info.wszDescription, c.description);
    }

    SHCOLUMNINFO untouched, info;
    memset(&untouched, 0xCD, sizeof untouched);
    memcpy(&info, &untouched, sizeof info);
    EXPECT_EQ(provider->GetColumnInfo(2, &info), S_FALSE);
    EXPECT_EQ(memcmp(&info, &untouched, sizeof info), 0) << "nothing is written for index 2";
    EXPECT_EQ(provider->GetColumnInfo(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->GetColumnInfo(2, nullptr), E_INVALIDARG);
    provider->Release();
}

TEST_F(ColvaneDll, GetItemDataRefusesMissingArgumentsAndForeignColumns)
{
    IColumnProvider *provider = makeProvider();
    SHCOLUMNID ours = {FMTID_VesmerColumns, 0};
    SHCOLUMNID foreign = {FOREIGN_CLSID, 0};
    SHCOLUMNDATA file = {};
    wcscpy(file.wszFile, L"C:\\music\\Song {LUID4711}.mp3");
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = 42;
    EXPECT_EQ(provider->GetItemData(nullptr, &file, &value), E_INVALIDARG);
    EXPECT_EQ(provider->GetItemData(&ours, nullptr, &value), E_INVALIDARG);
    EXPECT_EQ(provider->GetItemData(&ours, &file, nullptr), E_INVALIDARG);
    EXPECT_EQ(provider->GetItemData(&foreign, &file, &value), E_INVALIDARG);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 42);
    provider->Release();
}

} // namespace
