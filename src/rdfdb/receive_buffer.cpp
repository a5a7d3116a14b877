// receive_buffer.cpp - see receive_buffer.h.
#include "receive_buffer.h"

#include <string.h>

void resetReceiveBuffer(RdfdbConnection *connection)
{
    connection->readPosition = connection->receiveBuffer;
    connection->pendingLength = 0;
}

char *unconsumedEnd(RdfdbConnection *connection)
{
    return connection->readPosition + connection->pendingLength;
}

const char *findLineEnd(RdfdbConnection *connection, const char *from)
{
    const char *end = unconsumedEnd(connection);
    return static_cast<const char *>(memchr(from, '\n', static_cast<size_t>(end - from)));
}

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

size_t receiveRoom(RdfdbConnection *connection)
{
    return static_cast<size_t>(connection->receiveBuffer + RECEIVE_BUFFER_SIZE - unconsumedEnd(connection));
}

void commitReceived(RdfdbConnection *connection, size_t length)
{
    connection->pendingLength += static_cast<int32_t>(length);
}

void consumeThrough(RdfdbConnection *connection, const char *lineEnd)
{
    int32_t length = static_cast<int32_t>(lineEnd + 1 - connection->readPosition);
    connection->readPosition += length;
    connection->pendingLength -= length;
}
