// column_items.cpp - see column_items.h.
#include "column_items.h"

#include "class_factory.h"
#include "colvane_ids.h"

#include <shlguid.h>

namespace {

// Gets a column provider through the class factory and turns its GetItemData answer into text that
// tests can compare. A VARIANT loaded with this mark beforehand shows whether the call wrote to
// it.
const LONG UNTOUCHED_MARK = 0x5eed;

} // namespace

IColumnProvider *makeColumnProvider()
{
    IClassFactory *factory = nullptr;
    if (getClassObject(CLSID_VesmerColumnProvider, IID_IClassFactory, reinterpret_cast<void **>(&factory)) !=
        S_OK)
        return nullptr;
    IColumnProvider *provider = nullptr;
    factory->CreateInstance(nullptr, IID_IColumnProvider, reinterpret_cast<void **>(&provider));
    // Only the factory is released here; the provider goes to the caller, who must release it.
    factory->Release();
    return provider;
}

HRESULT columnItemText(IColumnProvider *provider, DWORD pid, const std::wstring &name, std::wstring *text)
{
    SHCOLUMNID column = {FMTID_VesmerColumns, pid};
    SHCOLUMNDATA file = {};
    std::wstring path = L"C:\\music\\" + name;
    lstrcpynW(file.wszFile, path.c_str(), MAX_PATH);
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = UNTOUCHED_MARK;
    HRESULT result = provider->GetItemData(&column, &file, &value);
    if (value.vt == VT_I4 && value.lVal == UNTOUCHED_MARK) {
        *text = L"<untouched>";
    } else if (value.vt == VT_BSTR) {
        *text = std::wstring(value.bstrVal, SysStringLen(value.bstrVal));
        // The caller of GetItemData owns the BSTR, so it is freed once its text is copied.
        SysFreeString(value.bstrVal);
    } else {
        *text = L"<vt " + std::to_wstring(value.vt) + L">";
    }
    return result;
}
