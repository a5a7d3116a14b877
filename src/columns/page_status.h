// page_status.h - what the "Vesmer" page says when a look-up or a write
// failed: the cause the fetch or the writer was told.
#ifndef COLVANE_PAGE_STATUS_H
#define COLVANE_PAGE_STATUS_H

#include <windows.h>

#include <stddef.h>

// The text for a failed look-up's `result` (E_OUTOFMEMORY or a FETCH_E_
// code of fetch_failure.h) into `status` (`capacity` units), naming the
// server "host:port" where the text needs it.
void describeLookupFailure(HRESULT result, const wchar_t *server, wchar_t *status, size_t capacity);

// The text for the outcome of an Apply that wrote nothing or not all:
// `result` is a failure of writePageEdits (page_edit.h). The page adds
// whether it shows the values now in the database.
void describeWriteFailure(HRESULT result, const wchar_t *server, wchar_t *status, size_t capacity);

#endif
