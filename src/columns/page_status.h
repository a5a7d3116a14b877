// page_status.h - what the "Vesmer" page says when a look-up failed: the
// cause the fetch was told.
#ifndef COLVANE_PAGE_STATUS_H
#define COLVANE_PAGE_STATUS_H

#include <windows.h>

#include <stddef.h>

// The text for a failed look-up's `result` (E_OUTOFMEMORY or a FETCH_E_
// code of fetch_failure.h) into `status` (`capacity` units), naming the
// server "host:port" where the text needs it.
void describeLookupFailure(HRESULT result, const wchar_t *server, wchar_t *status, size_t capacity);

#endif
