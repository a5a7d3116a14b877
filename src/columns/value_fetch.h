// value_fetch.h - fetching the two values of a file for the property
// handler, without ever waiting long on the network.
//
// A fetch waits on the network at most TimeoutMilliseconds in all: the
// queries on a pooled connection, or the connect, the login and the
// queries of a new one, share that one limit. After a failure that is not the file's own (no
// connect, a login refused, no reply in time, a broken connection) nothing
// is sent for RetryMilliseconds: every request in that time fails at once
// with the same cause, so a server that is down or hanging costs a folder
// listing one wait in all. A server's refusal of one command (a negative
// status line) costs that file its values and nothing else: the
// connection goes on serving. Values fetched are answered from the
// process's cache for CacheMilliseconds.
#ifndef COLVANE_VALUE_FETCH_H
#define COLVANE_VALUE_FETCH_H

#include "value_cache.h"

// The values of the file `name` (its last path component), from the cache
// or the server. S_OK also for a file without a marker or a record, a
// marker whose identifier a URI cannot hold, or a query the server refused
// for this file (no values); E_OUTOFMEMORY; E_UNEXPECTED when the server
// did not answer (or is being left alone after a failure) or the name does
// not convert; another FETCH_E_ code of fetch_failure.h when the server
// refused the login or has no such database, or the library refused the
// database name. Only S_OK answers are cached.
HRESULT fetchFileValues(const wchar_t *name, FileValues *values);

// Reads the settings again when the registry says they may have changed
// (settings_watch.h): connections made with values that changed are then
// closed (once idle), and the cache is emptied. Every fetch and column
// request calls it first.
void noticeSettingsChange();

// What is left of a time limit of `limit` ms started at the tick count
// `started`; 0 once it has passed.
DWORD timeLeft(ULONGLONG started, DWORD limit);

// The time limit of one request (the TimeoutMilliseconds setting).
DWORD fetchTimeLimit();

// For the column provider, which shares the rest after a failure: whether
// nothing is to be sent now, and the start of a rest after a server did not
// answer (or could not be reached).
bool serverLeftAlone();
void leaveServerAlone();

// Forgets the last failure, so that the next request asks the server again.
void resetFetchBackOff();

// Closes the connections that a server broke by not answering (their close
// waits for the server once more, so fetches leave them for later); at
// unload, each waiting for the server at most `timeLimitMilliseconds` (0:
// each wait within the connection's own limit).
void closeParkedConnections(DWORD timeLimitMilliseconds = 0);

#endif
