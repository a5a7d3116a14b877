// value_edit.h - a value the property system sets, as a value list
// (value_list.h), and whether it differs from the values shown.
#ifndef COLVANE_VALUE_EDIT_H
#define COLVANE_VALUE_EDIT_H

#include <windows.h>
#include <propidl.h>

// The texts of `value` as a new list (memAlloc) in *list, null for none:
// VT_EMPTY (no value), VT_LPWSTR or VT_BSTR (one value, kept whole), and
// for a property of several values VT_VECTOR | VT_LPWSTR (one value per
// element). Empty texts are no values. DISP_E_TYPEMISMATCH for another
// type, E_OUTOFMEMORY; *list is null after a failure.
HRESULT readEditedValues(const PROPVARIANT &value, bool multipleValues, wchar_t **list);

// Whether `edited` asks for what `shown` already shows: the same values in
// any order, or, for a property of one text, the shown values joined by ","
// (as GetValue hands them out), so that saving the text unchanged never
// makes one title of several.
bool editKeepsShownValues(const wchar_t *shown, const wchar_t *edited, bool multipleValues);

#endif
