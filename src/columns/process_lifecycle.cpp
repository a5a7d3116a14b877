// process_lifecycle.cpp - see process_lifecycle.h.
#include "process_lifecycle.h"

#include "connection_pool.h"
#include "settings.h"
#include "settings_watch.h"
#include "value_cache.h"
#include "value_fetch.h"
#include "vesmerlib.h"

void colvaneProcessAttach()
{
    VL_Init();
    readSettings();
    startSettingsWatch();
}

// The connections are closed before the socket layer stops: in a host that
// keeps Winsock started (Explorer does), stopping it closes none of them,
// and each would stay open on the server until the process ends.
void colvaneProcessDetach(bool processTerminating)
{
    if (processTerminating)
        return;
    DWORD limit = fetchTimeLimit();
    stopSettingsWatch();
    releaseSettings();
    closePool(limit);
    clearValueCache();
    closeParkedConnections(limit);
    VL_Deinit();
}
