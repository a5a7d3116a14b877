// process_lifecycle.h - what Colvane does when a process loads and unloads it.
#ifndef COLVANE_PROCESS_LIFECYCLE_H
#define COLVANE_PROCESS_LIFECYCLE_H

// Starts VesmerLib's socket layer and reads the settings.
void colvaneProcessAttach();

// Stops the socket layer, removes the settings and trims the pool; the
// connection pushed last stays in the pool.
void colvaneProcessDetach();

#endif
