// connection_record.cpp - making and freeing the connection record.
#include "connection.h"

#include "common/memory.h"

#include <string.h>

static void freeSecretText(char *text)
{
    if (text == nullptr)
        return;
    wipeMemory(text, strlen(text));
    memFree(text);
}

RdfdbConnection *newConnectionRecord(int32_t serverType)
{
    ConnectionBlock *block = static_cast<ConnectionBlock *>(memAlloc(sizeof(ConnectionBlock)));
    if (block == nullptr)
        return nullptr;
    RdfdbConnection *connection = &block->record;
    connection->socketHandle = NO_SOCKET;
    connection->serverType = serverType;
    connection->credentials = nullptr;
    connection->busy = 0;
    block->state.timeLimitMilliseconds = 0;
    block->state.commandCut = 0;
    block->state.deadline = 0;
    block->state.deadlineLimitMilliseconds = 0;
    connectionDropReceived(connection);
    return connection;
}

void freeConnection(RdfdbConnection *connection)
{
    if (connection->socketHandle != NO_SOCKET)
        socketClose(connection->socketHandle);
    if (connection->credentials != nullptr) {
        freeSecretText(connection->credentials->user);
        freeSecretText(connection->credentials->password);
        memFree(connection->credentials);
    }
    memFree(reinterpret_cast<ConnectionBlock *>(connection));
}

void connectionSetDeadline(RdfdbConnection *connection, int limitMilliseconds)
{
    ConnectionState *state = stateOfConnection(connection);
    state->deadlineLimitMilliseconds = limitMilliseconds;
    if (limitMilliseconds == 0) {
        state->deadline = 0;
        // A socket's limit of 0 is none.
        if (connection->socketHandle != NO_SOCKET)
            socketSetTimeLimit(connection->socketHandle, state->timeLimitMilliseconds);
        return;
    }
    state->deadline = socketClockMilliseconds() + limitMilliseconds;
}

void connectionPrepareWait(RdfdbConnection *connection)
{
    ConnectionState *state = stateOfConnection(connection);
    if (state->deadline == 0 || connection->socketHandle == NO_SOCKET)
        return;
    int64_t left = state->deadline - socketClockMilliseconds();
    if (left < 1)
        left = 1;
    if (state->timeLimitMilliseconds > 0 && left > state->timeLimitMilliseconds)
        left = state->timeLimitMilliseconds;
    socketSetTimeLimit(connection->socketHandle, static_cast<int>(left));
}

int connectionEffectiveTimeLimit(RdfdbConnection *connection)
{
    const ConnectionState *state = stateOfConnection(connection);
    return state->deadline != 0 ? state->deadlineLimitMilliseconds : state->timeLimitMilliseconds;
}

int connectionSetTimeLimit(RdfdbConnection *connection, int timeoutMilliseconds)
{
    if (socketSetTimeLimit(connection->socketHandle, timeoutMilliseconds) != 0)
        return -1;
    stateOfConnection(connection)->timeLimitMilliseconds = timeoutMilliseconds;
    return 0;
}
