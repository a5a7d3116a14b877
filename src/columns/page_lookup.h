// page_lookup.h - the worker thread that fetches the values an open
// "Vesmer" page shows, so that the page's window never waits on the network.
//
// The worker tries at once, and again after each RetryMilliseconds while
// the server does not answer, until it has the values or the page is gone.
// Each time its outcome changes it posts a message to the page's window,
// which then reads the outcome. The worker holds a reference on Colvane's
// module (and a share in its object count) while it runs, so the DLL is
// never unloaded under it and DllCanUnloadNow says S_FALSE until it ends.
#ifndef COLVANE_PAGE_LOOKUP_H
#define COLVANE_PAGE_LOOKUP_H

#include "page_values.h"

#include <windows.h>

struct PageLookup;

enum class LookupState {
    PENDING,     // the first try has not ended yet
    UNREACHABLE, // the last try failed; the worker tries again
    ANSWERED     // the values are there
};

// Starts the worker for the file `name` (copied), which posts `message`
// to `window`; null when no memory or thread could be had.
PageLookup *startPageLookup(const wchar_t *name, HWND window, UINT message);

// The outcome so far; for ANSWERED, a copy of the values in *values (left
// empty when the copy cannot be made, which gives E_OUTOFMEMORY).
LookupState readPageLookup(PageLookup *lookup, PageValues *values, HRESULT *result);

// The page's window is going: no message is posted to it any more, the
// worker ends at its next step (a try under way ends within its time
// limit) and the caller's share of the record is given up.
void stopPageLookup(PageLookup *lookup);

#endif
