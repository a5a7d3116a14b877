// transport_failure.cpp - see transport_failure.h.
#include "transport_failure.h"

#include "common/last_error.h"

#include <stdio.h>

namespace {

const char TIME_LIMIT_PASSED[] = "Time limit passed";

} // namespace

ResultCode failTransport(ResultCode code, int timeLimitMilliseconds)
{
    failWith(code);
    if (code == VL_E_NETWORK && socketLastFailureTimedOut()) {
        char detail[128];
        snprintf(detail, sizeof detail, "The server did not answer within the time limit of %d ms.",
                 timeLimitMilliseconds);
        setLastErrorTexts(TIME_LIMIT_PASSED, detail);
    }
    return code;
}

ResultCode failTransportOn(RdfdbConnection *connection, ResultCode code)
{
    return failTransport(code, connectionEffectiveTimeLimit(connection));
}

ResultCode failSendOn(RdfdbConnection *connection)
{
    if (!socketLastFailureTimedOut())
        return failTransportOn(connection, VL_E_NETWORK);
    ConnectionState *state = stateOfConnection(connection);
    state->commandCut = 1;
    socketShutdownSend(connection->socketHandle);
    failWith(VL_E_NETWORK);
    char detail[160];
    snprintf(detail, sizeof detail,
             "The server took no more of the command within the time limit of %d ms; the connection sends "
             "nothing more.",
             connectionEffectiveTimeLimit(connection));
    setLastErrorTexts(TIME_LIMIT_PASSED, detail);
    return VL_E_NETWORK;
}

ResultCode failSendAfterCutCommand(void)
{
    failWith(VL_E_NETWORK);
    setLastErrorTexts("Connection unusable",
                      "An earlier command was cut off by the time limit; disconnect and connect again.");
    return VL_E_NETWORK;
}
