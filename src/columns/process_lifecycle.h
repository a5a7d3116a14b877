// process_lifecycle.h - what Colvane does when a process loads and unloads it.
#ifndef COLVANE_PROCESS_LIFECYCLE_H
#define COLVANE_PROCESS_LIFECYCLE_H

// Starts VesmerLib's socket layer and reads the settings.
void colvaneProcessAttach();

// Stops the socket layer, removes the settings and trims the pool (the
// connection pushed last stays in the pool), empties the property handler's
// cache and closes the connections it left for later.
void colvaneProcessDetach();

#endif
