// transport_failure.cpp - see transport_failure.h.
#include "transport_failure.h"

#include "common/last_error.h"

#include <stdio.h>

ResultCode failTransport(ResultCode code, int timeLimitMilliseconds)
{
    failWith(code);
    if (code == VL_E_NETWORK && socketLastFailureTimedOut()) {
        char detail[128];
        snprintf(detail, sizeof detail, "The server did not answer within the time limit of %d ms.",
                 timeLimitMilliseconds);
        setLastErrorTexts("Time limit passed", detail);
    }
    return code;
}

ResultCode failTransportOn(SocketHandle handle, ResultCode code)
{
    return failTransport(code, code == VL_E_NETWORK ? socketTimeLimit(handle) : 0);
}
