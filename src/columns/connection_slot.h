// connection_slot.h - the connection of one column provider object.
//
// A slot is used only on its object's apartment thread and needs no lock.
#ifndef COLVANE_CONNECTION_SLOT_H
#define COLVANE_CONNECTION_SLOT_H

#include <windows.h>

#include "connection_pool.h"

struct ConnectionSlot {
    ProviderConnection *held; // null when empty
};

// A new connection made with the current settings for one face's pool,
// time-limited (the connect and login together, then each wait on the
// network) when `timeoutMilliseconds` is not 0; null when none can
// be made, with the reason in *failure when it is not null (E_OUTOFMEMORY
// or a FETCH_E_ code of fetch_failure.h).
ProviderConnection *openNewConnection(DWORD timeoutMilliseconds, bool forPropertyHandler,
                                      HRESULT *failure = nullptr);

// The held record's metadata connection, or null. Opens nothing.
MetadataConnection *currentConnection(const ConnectionSlot *slot);

// Whether the held connection was made with settings that have changed.
bool slotIsStale(const ConnectionSlot *slot);

// Closes a held connection (it never goes back to the pool), re-reads the
// settings when `rereadSettings` is set (which also trims the pool), and
// fills the slot again: from the pool's top, or with a new connection made
// with the time limit `timeoutMilliseconds` (0: none). The slot stays empty
// when no connection can be made, with the reason in *failure (as for
// openNewConnection).
void reconnect(ConnectionSlot *slot, bool rereadSettings, DWORD timeoutMilliseconds, HRESULT *failure);

// Gives the held connection, if any, `timeoutMilliseconds` for all its
// later waits together (RDFDB_SetTimeLimit; 0: 1 ms, the time is up).
void limitSlotWaits(ConnectionSlot *slot, DWORD timeoutMilliseconds);

// At the end of the slot's object: a held connection goes, open, to the pool.
void releaseSlot(ConnectionSlot *slot);

#endif
