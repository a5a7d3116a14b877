// value_fetch.h - fetching the two values of a file for the property
// handler, without ever waiting long on the network.
//
// Every connection it uses has a time limit on each wait (the setting
// TimeoutMilliseconds). After a failure that is not the file's own (no
// connect, no reply in time, a broken connection) nothing is sent for
// RetryMilliseconds: every request in that time fails at once, so a server
// that is down or hanging costs a folder listing one wait in all. Values
// fetched are answered from the process's cache for CacheMilliseconds.
#ifndef COLVANE_VALUE_FETCH_H
#define COLVANE_VALUE_FETCH_H

#include "value_cache.h"

// The values of the file `name` (its last path component), from the cache
// or the server. S_OK also for a file without a marker or a record (no
// values); E_OUTOFMEMORY; E_UNEXPECTED when the server could not be asked
// (or is being left alone after a failure) or the name does not convert.
HRESULT fetchFileValues(const wchar_t *name, FileValues *values);

// Forgets the last failure, so that the next request asks the server again.
void resetFetchBackOff();

// Closes the connections that a server broke by not answering (their close
// waits for the server once more, so fetches leave them for later); at
// unload.
void closeParkedConnections();

#endif
