// column_definitions.h - the two columns Colvane adds to the details view.
#ifndef COLVANE_COLUMN_DEFINITIONS_H
#define COLVANE_COLUMN_DEFINITIONS_H

#include <windows.h>
#include <shlobj.h>

// The path expression that gives the values of column `pid`, or null for a
// pid that is not one of Colvane's columns.
const char *columnPathExpression(DWORD pid);

// Fills every field of `info` for column `index`; false (and nothing
// written) for an index that is not one of Colvane's columns.
bool describeColumn(DWORD index, SHCOLUMNINFO *info);

#endif
