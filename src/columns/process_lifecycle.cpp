// process_lifecycle.cpp - see process_lifecycle.h.
#include "process_lifecycle.h"

#include "settings.h"
#include "value_cache.h"
#include "value_fetch.h"
#include "vesmerlib.h"

void colvaneProcessAttach()
{
    VL_Init();
    readSettings();
}

void colvaneProcessDetach(bool processTerminating)
{
    if (processTerminating)
        return;
    VL_Deinit();
    releaseSettings();
    clearValueCache();
    closeParkedConnections();
}
