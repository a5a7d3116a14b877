// property_sheet.cpp - the selection of a Properties dialog, and its page.
#include "property_sheet.h"

#include "common/memory.h"
#include "property_page.h"

#include <shellapi.h>

PropertySheetExtension *PropertySheetExtension::create()
{
    return new PropertySheetExtension();
}

PropertySheetExtension::PropertySheetExtension() : firstPath_(nullptr), fileCount_(0)
{
}

PropertySheetExtension::~PropertySheetExtension()
{
    memFree(firstPath_);
}

STDMETHODIMP PropertySheetExtension::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr)
        return E_INVALIDARG;
    if (IsEqualIID(riid, IID_IShellExtInit)) {
        *ppv = static_cast<IShellExtInit *>(this);
        AddRef();
        return S_OK;
    }
    return ComObject::QueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) PropertySheetExtension::AddRef()
{
    return ComObject::AddRef();
}

STDMETHODIMP_(ULONG) PropertySheetExtension::Release()
{
    return ComObject::Release();
}

STDMETHODIMP PropertySheetExtension::Initialize(PCIDLIST_ABSOLUTE, IDataObject *data, HKEY)
{
    if (data == nullptr)
        return E_INVALIDARG;
    FORMATETC format = {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    HRESULT result = data->GetData(&format, &medium);
    if (FAILED(result))
        return result;
    if (medium.tymed != TYMED_HGLOBAL || medium.hGlobal == nullptr) {
        ReleaseStgMedium(&medium);
        return E_INVALIDARG;
    }
    wchar_t *path = nullptr;
    UINT count = 0;
    result = E_INVALIDARG;
    HDROP drop = static_cast<HDROP>(GlobalLock(medium.hGlobal));
    if (drop != nullptr) {
        count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        UINT length = count != 0 ? DragQueryFileW(drop, 0, nullptr, 0) : 0;
        if (length != 0) {
            path = static_cast<wchar_t *>(memAlloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
            result = E_OUTOFMEMORY;
            if (path != nullptr && DragQueryFileW(drop, 0, path, length + 1) == length) {
                result = S_OK;
            } else if (path != nullptr) {
                memFree(path);
                path = nullptr;
                result = E_INVALIDARG;
            }
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    if (FAILED(result))
        return result;
    // Initialised again (the shell may do so): the newest selection counts.
    memFree(firstPath_);
    firstPath_ = path;
    fileCount_ = count;
    return S_OK;
}

STDMETHODIMP PropertySheetExtension::AddPages(LPFNSVADDPROPSHEETPAGE addPage, LPARAM parameter)
{
    if (addPage == nullptr)
        return E_INVALIDARG;
    if (firstPath_ == nullptr)
        return E_UNEXPECTED;
    return addVesmerPage(this, addPage, parameter);
}

STDMETHODIMP PropertySheetExtension::ReplacePage(EXPPS, LPFNSVADDPROPSHEETPAGE, LPARAM)
{
    return E_NOTIMPL;
}
