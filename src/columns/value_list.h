// value_list.h - the values of one property as one block: UTF-16 texts,
// each ending in a NUL, and one more NUL after the last (as REG_MULTI_SZ),
// in the order the rows arrived. A null list has no value.
#ifndef COLVANE_VALUE_LIST_H
#define COLVANE_VALUE_LIST_H

#include "column_text.h"

#include <windows.h>
#include <propidl.h>

#include <stddef.h>

// The values appended with appendListedValue, as a new list (memAlloc);
// null when there is none, without memory or when they do not convert.
wchar_t *convertValueListToWide(const JoinedValues *values);

// A copy of the list (memAlloc); null for a null list or without memory.
wchar_t *copyValueList(const wchar_t *list);

// The values joined by "," as one new text (memAlloc), as the columns and
// the Properties tab show them; null for a null list or without memory.
wchar_t *joinValueList(const wchar_t *list);

// The list in `value`: one VT_LPWSTR of the values joined by "," or, for a
// property of several values, VT_VECTOR | VT_LPWSTR with one element per
// value (CoTaskMemAlloc, as PropVariantClear releases them). VT_EMPTY for a
// null list. E_OUTOFMEMORY leaves `value` VT_EMPTY.
HRESULT storeValueList(const wchar_t *list, bool multipleValues, PROPVARIANT *value);

#endif
