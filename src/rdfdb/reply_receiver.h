// reply_receiver.h - receiving reply bytes from a connection's socket and
// feeding them to its reply reader.
#ifndef VESMER_RDFDB_REPLY_RECEIVER_H
#define VESMER_RDFDB_REPLY_RECEIVER_H

#include "connection.h"

// readerTakeRow on the connection's reader, receiving while it needs bytes.
// A transport failure is READER_FAILED with *outCode VL_E_ERROR (the server
// closed the connection) or VL_E_NETWORK (a receive failed); the reader then
// holds nothing unfinished, since nothing more of the reply can arrive.
ReaderStep receiveRow(RdfdbConnection *connection, int *columnCount, Data **columns, ResultCode *outCode);

// Reads and drops the rest of a reply the connection's reader holds as
// unfinished, through its status line. A transport failure ends the
// dropping too: nothing more of that reply can arrive.
void dropUnfinishedReply(RdfdbConnection *connection);

#endif
