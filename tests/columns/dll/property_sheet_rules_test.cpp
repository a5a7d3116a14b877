// property_sheet_rules_test.cpp - the COM rules of the "Vesmer" tab's class
// through Colvane.dll's exports, and the lifetime of its page: the object
// lives until the property sheet releases the page, and DllCanUnloadNow
// says so. No window is made here (property_tab_test.sh shows the page).
#include "colvane_ids.h"
#include "loaded_colvane.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// A data object that gives the listed files as CF_HDROP, or no CF_HDROP at
// all (`offersDrop` false).
class DropData final : public IDataObject {
public:
    DropData(std::vector<std::wstring> files, bool offersDrop)
        : files_(std::move(files)), offersDrop_(offersDrop)
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *ppv = static_cast<IDataObject *>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Lives on the test's stack.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
    STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        if (!offersDrop_ || format->cfFormat != CF_HDROP)
            return DV_E_FORMATETC;
        size_t characters = 1;
        for (const std::wstring &file : files_)
            characters += file.size() + 1;
        HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
        DROPFILES *drop = static_cast<DROPFILES *>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        wchar_t *at = reinterpret_cast<wchar_t *>(drop + 1);
        for (const std::wstring &file : files_) {
            memcpy(at, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
            at += file.size() + 1;
        }
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        ++requests;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP QueryGetData(FORMATETC *format) override
    {
        return offersDrop_ && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC **) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }

    int requests = 0;

private:
    std::vector<std::wstring> files_;
    bool offersDrop_;
};

struct CollectedPages {
    std::vector<HPROPSHEETPAGE> pages;
    BOOL answer = TRUE; // what the sheet says to each page
};

BOOL CALLBACK collectPage(HPROPSHEETPAGE page, LPARAM parameter)
{
    CollectedPages *collected = reinterpret_cast<CollectedPages *>(parameter);
    collected->pages.push_back(page);
    return collected->answer;
}

class PropertySheetRules : public LoadedColvane {
protected:
    static IClassFactory *makeFactory()
    {
        return factoryOf(CLSID_VesmerPropertySheet);
    }

    static IShellExtInit *makeExtension()
    {
        IClassFactory *factory = makeFactory();
        IShellExtInit *init = nullptr;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void **>(&init)),
                  S_OK);
        factory->Release();
        return init;
    }
};

void *const GARBAGE = reinterpret_cast<void *>(0x1);

TEST_F(PropertySheetRules, FactoryRefusesAnOuterObjectAndForeignInterfaces)
{
    IClassFactory *factory = makeFactory();
    ASSERT_NE(factory, nullptr);
    // Never called: the outer object is refused before it is used.
    IUnknown *outer = reinterpret_cast<IUnknown *>(0x10);
    void *result = GARBAGE;
    EXPECT_EQ(factory->CreateInstance(outer, IID_IShellExtInit, &result), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(result, GARBAGE) << "the result place is left untouched";
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IColumnProvider, &result), E_NOINTERFACE);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IShellExtInit, nullptr), E_INVALIDARG);
    factory->Release();
}

TEST_F(PropertySheetRules, BothInterfacesBelongToOneObject)
{
    IShellExtInit *init = makeExtension();
    ASSERT_NE(init, nullptr);
    IShellPropSheetExt *sheet = nullptr;
    ASSERT_EQ(init->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void **>(&sheet)), S_OK);
    IUnknown *fromInit = nullptr;
    IUnknown *fromSheet = nullptr;
    init->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&fromInit));
    sheet->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&fromSheet));
    EXPECT_EQ(fromInit, fromSheet);
    IShellExtInit *back = nullptr;
    EXPECT_EQ(sheet->QueryInterface(IID_IShellExtInit, reinterpret_cast<void **>(&back)), S_OK);
    EXPECT_EQ(back, init);
    EXPECT_EQ(sheet->ReplacePage(0, collectPage, 0), E_NOTIMPL);
    for (IUnknown *reference : {static_cast<IUnknown *>(back), fromInit, fromSheet,
                                static_cast<IUnknown *>(sheet), static_cast<IUnknown *>(init)})
        reference->Release();
}

TEST_F(PropertySheetRules, InitializeRefusesWhatIsNoSelection)
{
    struct Case {
        const char *what;
        std::vector<std::wstring> files;
        bool offersDrop;
        bool nullData;
        HRESULT expected;
    } cases[] = {
        {"no data object", {}, true, true, E_INVALIDARG},
        {"no CF_HDROP", {L"C:\\music\\Song {LUID1}.mp3"}, false, false, DV_E_FORMATETC},
        {"an empty file list", {}, true, false, E_INVALIDARG},
    };
    for (const Case &c : cases) {
        IShellExtInit *init = makeExtension();
        DropData data(c.files, c.offersDrop);
        EXPECT_EQ(init->Initialize(nullptr, c.nullData ? nullptr : &data, nullptr), c.expected) << c.what;
        IShellPropSheetExt *sheet = nullptr;
        init->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void **>(&sheet));
        CollectedPages collected;
        EXPECT_EQ(sheet->AddPages(collectPage, reinterpret_cast<LPARAM>(&collected)), E_UNEXPECTED)
            << c.what << ": no page without a selection";
        EXPECT_TRUE(collected.pages.empty()) << c.what;
        sheet->Release();
        init->Release();
    }
}

// The page holds the object: after Explorer's last Release the object
// (and so the DLL) stays until the page is destroyed; a page the sheet
// refuses is destroyed at once.
TEST_F(PropertySheetRules, ThePageKeepsTheObjectUntilItIsReleased)
{
    for (BOOL sheetTakesThePage : {TRUE, FALSE}) {
        IShellExtInit *init = makeExtension();
        DropData data({L"C:\\music\\Song {LUID4711}.mp3", L"C:\\music\\notes.txt"}, true);
        ASSERT_EQ(init->Initialize(nullptr, &data, nullptr), S_OK);
        EXPECT_EQ(data.requests, 1);
        IShellPropSheetExt *sheet = nullptr;
        ASSERT_EQ(init->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void **>(&sheet)), S_OK);
        init->Release();
        CollectedPages collected;
        collected.answer = sheetTakesThePage;
        EXPECT_EQ(sheet->AddPages(collectPage, reinterpret_cast<LPARAM>(&collected)),
                  sheetTakesThePage ? S_OK : E_FAIL);
        ASSERT_EQ(collected.pages.size(), 1u) << "one page";
        sheet->Release();
        if (!sheetTakesThePage) {
            EXPECT_EQ(canUnloadNow_(), S_OK) << "the refused page released the object";
            continue;
        }
        EXPECT_EQ(canUnloadNow_(), S_FALSE) << "the page still holds the object";
        EXPECT_TRUE(DestroyPropertySheetPage(collected.pages[0]));
        EXPECT_EQ(canUnloadNow_(), S_OK) << "the released page let go of the object";
    }
}

} // namespace
