// query_send.h - how every query starts on a connection: what an earlier
// query left unread is dropped, then the command goes out in one write.
#ifndef VESMER_RDFDB_QUERY_SEND_H
#define VESMER_RDFDB_QUERY_SEND_H

#include "connection.h"

#include <stddef.h>

// What ends every command on the wire.
const char QUERY_TERMINATOR[] = " </>\n";
const size_t QUERY_TERMINATOR_LENGTH = sizeof QUERY_TERMINATOR - 1;

// Sends the first range and then the second (which may be empty) in one
// write and marks the connection busy. RDFDB_E_BUSY while a query is open;
// else, idle again, the failures of RDFDB_QueryOpen's send: after a send cut
// short, when the unread replies could not be dropped, when the send fails.
ResultCode sendQueryBytes(RdfdbConnection *connection, const char *first, size_t firstLength,
                          const char *second, size_t secondLength);

#endif
