// connection_pool.h - open connections waiting for the next column provider.
//
// A destroyed object hands its connection, still open, to this process-wide
// stack, so that the next object's first request needs no new connect and
// login. Push, pop and trim are atomic with respect to one another: a record
// is never handed to two slots and never lost.
#ifndef COLVANE_CONNECTION_POOL_H
#define COLVANE_CONNECTION_POOL_H

#include "vesmerlib.h"

#include <windows.h>

// One open connection. It has exactly one owner: a slot or the pool.
struct ProviderConnection {
    ProviderConnection *next; // meaningful only while pooled
    RdfdbConnection *rdfdbConnection;
    MetadataConnection *metadataConnection;
    bool forPropertyHandler; // the property handler's (and the tab's), else the column provider's
    LONG generation;         // of the settings it was made with (currentSettingsGeneration)
};

// Closes the metadata connection, then the RDFDB connection (results not
// examined), and frees the record. With `timeLimitMilliseconds` not 0 the
// disconnect waits for the server at most that long in all.
void closeProviderConnection(ProviderConnection *connection, DWORD timeLimitMilliseconds = 0);

// Puts the record on top of the pool; one made with settings that have
// changed since is closed instead.
void pushConnection(ProviderConnection *connection);
// Closes every pooled record made before the settings of `generation`.
void closeStaleConnections(LONG generation);
// Takes the topmost record of the given kind out of the pool; null when
// there is none. Each face takes the connections it made: their time
// limits on each wait differ.
ProviderConnection *popConnection(bool forPropertyHandler = false);
// Keeps the record pushed last, open, and closes every record below it.
void trimPool();
// Closes every record of the pool, each disconnect waiting for the server
// at most `timeLimitMilliseconds` in all (RDFDB_SetTimeLimit); at unload.
void closePool(DWORD timeLimitMilliseconds);

#endif
