// column_items.h - asking a column provider for one file's column, as
// Explorer does.
#ifndef COLVANE_TESTS_COLUMN_ITEMS_H
#define COLVANE_TESTS_COLUMN_ITEMS_H

#include <windows.h>
#include <shlobj.h>

#include <string>

// A column provider from the class factory, as COM would get it.
IColumnProvider *makeColumnProvider();

// GetItemData for the file "C:\music\" + name; the text of a BSTR result
// in *text. A VARIANT the call leaves untouched gives "<untouched>".
HRESULT columnItemText(IColumnProvider *provider, DWORD pid, const std::wstring &name, std::wstring *text);

#endif
