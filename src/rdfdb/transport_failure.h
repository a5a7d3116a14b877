// transport_failure.h - the last-error texts of a failed send, receive or
// connect.
#ifndef VESMER_RDFDB_TRANSPORT_FAILURE_H
#define VESMER_RDFDB_TRANSPORT_FAILURE_H

#include "vesmerlib.h"

#include "socket.h"

// Returns `code` after setting the last-error texts: when the calling
// thread's latest socket failure was a time limit passing, texts saying so
// (with `timeLimitMilliseconds`), otherwise both empty as for failWith.
ResultCode failTransport(ResultCode code, int timeLimitMilliseconds);

// failTransport with the time limit of the connection's socket.
ResultCode failTransportOn(SocketHandle handle, ResultCode code);

#endif
