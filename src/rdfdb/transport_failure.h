// transport_failure.h - the last-error texts of a failed send, receive or
// connect.
#ifndef VESMER_RDFDB_TRANSPORT_FAILURE_H
#define VESMER_RDFDB_TRANSPORT_FAILURE_H

#include "vesmerlib.h"

#include "connection.h"

// Returns `code` after setting the last-error texts: when the calling
// thread's latest socket failure was a time limit passing, texts saying so
// (with `timeLimitMilliseconds`), otherwise both empty as for failWith.
ResultCode failTransport(ResultCode code, int timeLimitMilliseconds);

// failTransport with the connection's time limit.
ResultCode failTransportOn(RdfdbConnection *connection, ResultCode code);

// A send on the connection failed; returns VL_E_NETWORK. When it waited
// past the time limit, the stream is whole but part of the command may be
// on its way, and any byte sent later would be read as its rest: the
// connection's sending side is shut down, so that the server sees the
// command end with the stream, the connection is marked to send nothing
// again, and the texts say so. Any other failure broke the stream: the
// texts are emptied as for a failed receive.
ResultCode failSendOn(RdfdbConnection *connection);

// VL_E_NETWORK with texts saying that the connection sends no more, for a
// command on a connection whose send waited past the time limit before.
ResultCode failSendAfterCutCommand(void);

#endif
