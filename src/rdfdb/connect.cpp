// connect.cpp - RDFDB_Connect, RDFDB_ConnectWithTimeout, RDFDB_CloneConnection
// and RDFDB_Disconnect: opening, logging in and closing connections.
#include "vesmerlib.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "connection.h"
#include "transport_failure.h"

#include <string.h>

namespace {

// Fills the connection's own copy of the credentials; false when an
// allocation fails (freeConnection then frees whatever was copied).
bool copyCredentials(RdfdbConnection *connection, const char *user, const char *password)
{
    CredentialsCopy *copy = static_cast<CredentialsCopy *>(memAlloc(sizeof(CredentialsCopy)));
    if (copy == nullptr)
        return false;
    copy->user = nullptr;
    copy->password = nullptr;
    connection->credentials = copy;
    copy->user = duplicateString(user);
    if (copy->user == nullptr)
        return false;
    copy->password = duplicateString(password);
    return copy->password != nullptr;
}

// Sends "login" + quoted user + quoted password and reads the reply to its
// status line. The command buffer holds the password in the clear, so it is
// wiped before it is freed.
ResultCode logIn(RdfdbConnection *connection, bool *outBufferFailed)
{
    const CredentialsCopy *credentials = connection->credentials;
    size_t size = 2 * (strlen(credentials->user) + strlen(credentials->password)) + 12;
    char *command = static_cast<char *>(memAlloc(size));
    if (command == nullptr) {
        *outBufferFailed = true;
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    char *end = appendString(command, "login ");
    end = appendQuoted(end, credentials->user);
    end = appendString(end, " ");
    appendQuoted(end, credentials->password);
    ResultCode result = RDFDB_Query(connection, command, RDFDB_QUERY_GENERAL, nullptr);
    wipeMemory(command, size);
    memFree(command);
    return result;
}

// Connects the record's new socket; with a time limit (> 0) the connect is
// bounded and so is every later send and receive on the socket.
ResultCode connectSocket(RdfdbConnection *connection, const SocketAddress *address, int timeLimitMilliseconds)
{
    if (timeLimitMilliseconds <= 0)
        return socketConnect(connection->socketHandle, address) == 0 ? VL_OK : failTransport(VL_E_NETWORK, 0);
    if (connectionSetTimeLimit(connection, timeLimitMilliseconds) != 0)
        return failWith(VL_E_ERROR);
    if (socketConnectWithin(connection->socketHandle, address, timeLimitMilliseconds) != 0)
        return failTransport(VL_E_NETWORK, timeLimitMilliseconds);
    return VL_OK;
}

// The shared work of RDFDB_Connect, RDFDB_ConnectWithTimeout and
// RDFDB_CloneConnection; a time limit of 0 is none. A failure leaves
// nothing behind.
ResultCode openConnection(const SocketAddress *address, int32_t serverType, const char *user,
                          const char *password, int timeLimitMilliseconds, RdfdbConnection **outConnection)
{
    RdfdbConnection *connection = newConnectionRecord(serverType);
    if (connection == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    if (!copyCredentials(connection, user, password)) {
        freeConnection(connection);
        return failWith(VL_E_OUT_OF_MEMORY);
    }
    connection->socketHandle = socketOpenStream();
    if (connection->socketHandle == NO_SOCKET) {
        freeConnection(connection);
        return failWith(VL_E_ERROR);
    }
    // With a time limit the connect and the login share it: a server that
    // sends the login's reply a byte at a time within each wait still ends
    // the call in time.
    if (timeLimitMilliseconds > 0)
        connectionSetDeadline(connection, timeLimitMilliseconds);
    ResultCode connected = connectSocket(connection, address, timeLimitMilliseconds);
    if (connected != VL_OK) {
        freeConnection(connection);
        return connected;
    }
    bool bufferFailed = false;
    ResultCode result = logIn(connection, &bufferFailed);
    if (result != VL_OK) {
        // Nothing was sent when the command buffer could not be made; after
        // an exchange the server is asked to close and drained as usual.
        // The last-error texts stay as the login left them.
        // A server that let the time limit pass is not waited for again.
        if (bufferFailed || (result == VL_E_NETWORK && socketLastFailureTimedOut()))
            freeConnection(connection);
        else
            RDFDB_Disconnect(connection);
        return result;
    }
    if (timeLimitMilliseconds > 0)
        connectionSetDeadline(connection, 0);
    *outConnection = connection;
    return VL_OK;
}

// The checks and the address lookup of both connect functions.
ResultCode connectTo(const char *host, int port, int serverType, const RdfdbCredentials *credentials,
                     int timeLimitMilliseconds, RdfdbConnection **outConnection)
{
    if (host == nullptr || outConnection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (serverType != 0)
        return failWith(RDFDB_E_SERVER_TYPE);
    if (credentials == nullptr || credentials->user == nullptr || credentials->password == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    SocketAddress address;
    if (socketResolveHost(host, &address.address) != 0)
        return failWith(RDFDB_E_HOST_NOT_FOUND);
    address.port = socketPortToNetwork(static_cast<uint16_t>(port & 0xFFFF));
    return openConnection(&address, serverType, credentials->user, credentials->password,
                          timeLimitMilliseconds, outConnection);
}

} // namespace

extern "C" ResultCode VL_CALL RDFDB_Connect(const char *host, int port, int serverType,
                                            const RdfdbCredentials *credentials,
                                            RdfdbConnection **outConnection)
{
    return connectTo(host, port, serverType, credentials, 0, outConnection);
}

extern "C" ResultCode VL_CALL RDFDB_ConnectWithTimeout(const char *host, int port, int serverType,
                                                       const RdfdbCredentials *credentials,
                                                       int timeoutMilliseconds,
                                                       RdfdbConnection **outConnection)
{
    if (timeoutMilliseconds <= 0)
        return failWith(VL_E_INVALID_PARAMETER);
    return connectTo(host, port, serverType, credentials, timeoutMilliseconds, outConnection);
}

extern "C" ResultCode VL_CALL RDFDB_CloneConnection(RdfdbConnection *connection,
                                                    RdfdbConnection **outConnection)
{
    if (connection == nullptr || outConnection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    SocketAddress address;
    if (socketPeerAddress(connection->socketHandle, &address) != 0)
        return VL_E_ERROR; // the last-error texts are left as they are
    // A clone keeps the original's time limit as it was given.
    return openConnection(&address, connection->serverType, connection->credentials->user,
                          connection->credentials->password,
                          stateOfConnection(connection)->timeLimitMilliseconds, outConnection);
}

extern "C" ResultCode VL_CALL RDFDB_SetTimeLimit(RdfdbConnection *connection, int timeoutMilliseconds)
{
    if (connection == nullptr || timeoutMilliseconds < 0)
        return failWith(VL_E_INVALID_PARAMETER);
    connectionSetDeadline(connection, timeoutMilliseconds);
    return VL_OK;
}

extern "C" ResultCode VL_CALL RDFDB_Disconnect(RdfdbConnection *connection)
{
    if (connection == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    if (connection->socketHandle != NO_SOCKET) {
        // Ask the server to close, and read whatever it still sends (the
        // rest of an open query's reply included) until it has. The bytes
        // held are dropped with the record, so the read-ahead takes the rest
        // too, as few receives as it can.
        socketShutdownSend(connection->socketHandle);
        ReadAhead *ahead = readAheadOfConnection(connection);
        do
            connectionPrepareWait(connection);
        while (socketReceive(connection->socketHandle, ahead->bytes, READ_AHEAD_SIZE) > 0);
    }
    freeConnection(connection);
    return VL_OK;
}
