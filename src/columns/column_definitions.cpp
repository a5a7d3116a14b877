// column_definitions.cpp - titles, descriptions and path expressions of the columns.
#include "column_definitions.h"

#include "colvane_ids.h"

#include <commctrl.h>
#include <wchar.h>

namespace {

struct ColumnDefinition {
    const wchar_t *title;
    const wchar_t *description;
    const char *pathExpression;
};

// Indexed by the column's pid.
const ColumnDefinition COLUMNS[] = {
    {L"Vesmer Title", L"Title as stored in Vesmer.", "dc:title"},
    {L"Vesmer Author", L"Author's title as stored in Vesmer.", "dc:creator/dc:title"},
};
const DWORD COLUMN_COUNT = sizeof(COLUMNS) / sizeof(COLUMNS[0]);

const UINT COLUMN_WIDTH_IN_CHARACTERS = 30;

void copyWide(WCHAR *destination, size_t capacity, const wchar_t *source)
{
    size_t length = wcslen(source);
    if (length >= capacity)
        length = capacity - 1;
    wmemcpy(destination, source, length);
    destination[length] = L'\0';
}

} // namespace

const char *columnPathExpression(DWORD pid)
{
    return pid < COLUMN_COUNT ? COLUMNS[pid].pathExpression : nullptr;
}

bool describeColumn(DWORD index, SHCOLUMNINFO *info)
{
    if (index >= COLUMN_COUNT)
        return false;
    const ColumnDefinition &column = COLUMNS[index];
    info->scid.fmtid = FMTID_VesmerColumns;
    info->scid.pid = index;
    info->vt = VT_BSTR;
    info->fmt = LVCFMT_LEFT;
    info->cChars = COLUMN_WIDTH_IN_CHARACTERS;
    info->csFlags = 0;
    copyWide(info->wszTitle, MAX_COLUMN_NAME_LEN, column.title);
    copyWide(info->wszDescription, MAX_COLUMN_DESC_LEN, column.description);
    return true;
}
