// process_lifecycle.h - what Colvane does when a process loads and unloads it.
#ifndef COLVANE_PROCESS_LIFECYCLE_H
#define COLVANE_PROCESS_LIFECYCLE_H

// Starts VesmerLib's socket layer and reads the settings.
void colvaneProcessAttach();

// Unloaded by FreeLibrary: stops the socket layer, removes the settings,
// trims the pool (the connection pushed last stays in the pool), empties the
// property handler's cache and closes the connections it left for later.
// When the process is ending, does nothing: the system reclaims memory and
// sockets, other threads may have been ended holding the locks the cleanup
// takes, and the disconnect of a pooled connection waits for the server to
// close its side, which a hung server never does.
void colvaneProcessDetach(bool processTerminating);

#endif
