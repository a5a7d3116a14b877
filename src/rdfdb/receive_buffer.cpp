// receive_buffer.cpp - see receive_buffer.h.
#include "receive_buffer.h"

#include <string.h>

bool makeReceiveRoom(RdfdbConnection *connection)
{
    char *bufferEnd = connection->receiveBuffer + RECEIVE_BUFFER_SIZE;
    if (unconsumedEnd(connection) != bufferEnd)
        return true;
    if (connection->readPosition == connection->receiveBuffer)
        return false;
    // Bytes move only here, when the unconsumed tail has reached the end.
    memmove(connection->receiveBuffer, connection->readPosition,
            static_cast<size_t>(connection->pendingLength));
    connection->readPosition = connection->receiveBuffer;
    return true;
}
