// lifecycle.cpp - VL_Init and VL_Deinit: starting and stopping the network.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "rdfdb/network.h"

namespace {

// A flag, not a count: one VL_Deinit stops the socket layer for every user
// in the process. Callers serialise VL_Init and VL_Deinit themselves.
bool started = false;

} // namespace

extern "C" ResultCode VL_CALL VL_Init(void)
{
    if (started)
        return VL_OK;
    if (rdfdbStartNetwork() != 0)
        return failWith(VL_E_ERROR);
    clearLastError();
    started = true;
    return VL_OK;
}

extern "C" ResultCode VL_CALL VL_Deinit(void)
{
    if (started) {
        started = false;
        rdfdbStopNetwork();
    }
    return VL_OK;
}
