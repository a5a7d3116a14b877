// page_edit.h - what the "Vesmer" page writes when its Apply is pressed:
// the texts of its two fields turned into the values of the record,
// through the property handler's writer (value_write.h), so an edit on the
// page means the same as one in the details view.
#ifndef COLVANE_PAGE_EDIT_H
#define COLVANE_PAGE_EDIT_H

#include "page_values.h"

#include <windows.h>

// The values of a list one a line ("\r\n" between them), as the authors'
// field shows them, in a new block of memAlloc; an empty text for a null
// list; null without memory.
wchar_t *linesOfValueList(const wchar_t *list);

// Writes the title field's text (one value, kept whole; empty: none) and
// the authors' field's text (one name a line; blank lines are none, spaces
// around a name are dropped) for the file `name`, each only when it asks
// for other values than `shown` holds and only while the database still
// holds those. S_OK when nothing needed writing. The cached values of the
// file are forgotten in any case, so that the next look-up asks the
// server. The failures of writeFileValues.
HRESULT writePageEdits(const wchar_t *name, const PageValues &shown, const wchar_t *title,
                       const wchar_t *authors);

#endif
