// property_sheet.h - the COM object through which Explorer adds the
// "Vesmer" tab to the Properties of the selected files.
#ifndef COLVANE_PROPERTY_SHEET_H
#define COLVANE_PROPERTY_SHEET_H

#include "com_object.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

// Initialised with the selection (a CF_HDROP data object), then asked for
// its pages. Made with one reference, the caller's; the page it adds holds
// one more until the page is released, so the object outlives its window
// even when Explorer lets go of it first. Called on one apartment thread.
class PropertySheetExtension final : public ComObject<IShellPropSheetExt, IID_IShellPropSheetExt>,
                                     public IShellExtInit {
public:
    // A new object with its count at 1; null without memory.
    static PropertySheetExtension *create();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Initialize(PCIDLIST_ABSOLUTE folder, IDataObject *data, HKEY programKey) override;

    STDMETHODIMP AddPages(LPFNSVADDPROPSHEETPAGE addPage, LPARAM parameter) override;
    STDMETHODIMP ReplacePage(EXPPS pageId, LPFNSVADDPROPSHEETPAGE replaceWith, LPARAM parameter) override;

    // The selection: the first file's full path and how many were selected.
    const wchar_t *firstPath() const
    {
        return firstPath_;
    }
    UINT fileCount() const
    {
        return fileCount_;
    }

private:
    PropertySheetExtension();
    ~PropertySheetExtension() override;

    wchar_t *firstPath_; // null until initialised
    UINT fileCount_;
};

#endif
