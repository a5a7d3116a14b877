// process_lifecycle.h - what Colvane does when a process loads and unloads it.
#ifndef COLVANE_PROCESS_LIFECYCLE_H
#define COLVANE_PROCESS_LIFECYCLE_H

// Starts VesmerLib's socket layer, reads the settings and starts watching
// them for changes.
void colvaneProcessAttach();

// Unloaded by FreeLibrary: removes the settings, closes every pooled
// connection and the ones the property handler left for later (each
// disconnect waits for the server at most TimeoutMilliseconds), empties the
// property handler's cache, then stops the socket layer.
// When the process is ending, does nothing: the system reclaims memory and
// sockets, other threads may have been ended holding the locks the cleanup
// takes, and the disconnect of a pooled connection waits for the server to
// close its side, which a hung server never does.
void colvaneProcessDetach(bool processTerminating);

#endif
