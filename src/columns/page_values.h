// page_values.h - the values the "Vesmer" page shows for one file, fetched
// with a time limit on every wait on the network. The page calls these
// from a worker thread of its own and never from its window's thread.
#ifndef COLVANE_PAGE_VALUES_H
#define COLVANE_PAGE_VALUES_H

#include <windows.h>

enum {
    PAGE_VALUE_TITLE = 0,
    PAGE_VALUE_AUTHOR = 1,
    PAGE_VALUE_COUNT = 2
};

// UTF-16 texts in blocks of memAlloc, the literals joined by ","; null:
// none. `lists` holds the same values as value lists (value_list.h), which
// an edit on the page expects the database still to hold.
struct PageValues {
    wchar_t *texts[PAGE_VALUE_COUNT];
    wchar_t *lists[PAGE_VALUE_COUNT];
};

void releasePageValues(PageValues *values);

// The values of the file `name` (its last path component), from the
// process's cache or the server. S_OK also when the server has none;
// E_UNEXPECTED when the server could not be asked within the time limit
// (or is being left alone after a failure) or the name does not convert;
// E_OUTOFMEMORY.
HRESULT fetchPageValues(const wchar_t *name, PageValues *values);

// How long the page lets one look-up take before it says that the server
// does not answer (the TimeoutMilliseconds setting).
DWORD pageWaitMilliseconds();

// How long the page waits between two tries while the server does not
// answer: the RetryMilliseconds setting, for which the fetch leaves a
// server alone after a failure anyway.
DWORD pageRetryMilliseconds();

// The server the values come from, as "host:port", in a new block of
// memAlloc; null without memory.
wchar_t *pageServerAddress();

#endif
