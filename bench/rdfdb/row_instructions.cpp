// row_instructions - a fixed workload for counting instructions per row
// under callgrind (bench/rdfdb/row_instructions.sh): the 1000-row reply of
// bench_rdfdb read through RDFDB_QueryNext, then the same bytes read by a
// raw loop that receives into a 64 KiB buffer and scans for LF.
//
// One thread does everything: the reply is written into the server side of
// a loopback connection before it is read, so no other thread's
// instructions fall inside the two measured functions, and the counts are
// the same from run to run.
#include "vesmerlib.h"

#include "loopback_listener.h"
#include "many_rows_reader.h"
#include "rdfdb/connection.h"
#include "rdfdb/socket.h"

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace {

const int REPLIES = 20;
const int SOCKET_BUFFER_BYTES = 1 << 20;

// Room for a whole reply on either side, so that it can be written before
// anyone reads it.
void widenBuffers(SocketHandle handle)
{
    int size = SOCKET_BUFFER_BYTES;
    setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(static_cast<int>(handle), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// Reads every row of the many-row reply (many_rows_reader.h).
__attribute__((noinline)) long libraryRows(RdfdbConnection *connection)
{
    return readEveryRow(connection, MANY_ROWS_COMMAND);
}

// The raw loop: receives until `length` bytes arrived; returns the LF bytes seen.
__attribute__((noinline)) long rawRows(SocketHandle handle, size_t length, char *buffer, size_t capacity)
{
    return receiveCountingLines(handle, length, buffer, capacity);
}

// Drops the commands the library sent, so the server side never fills up.
void dropCommands(SocketHandle server, std::vector<char> &buffer)
{
    const size_t expected =
        sizeof MANY_ROWS_COMMAND - 1 + sizeof " </>\n" - 1; // the command and its terminator
    size_t total = 0;
    while (total < expected) {
        long received = socketReceive(server, buffer.data(), expected - total);
        if (received <= 0)
            return;
        total += static_cast<size_t>(received);
    }
}

} // namespace

int main()
{
    if (socketLayerStart() != 0)
        return 1;
    uint16_t port = 0;
    SocketHandle listener = listenOnLoopback(&port);
    SocketAddress address = {0, socketPortToNetwork(port)};
    socketResolveHost("127.0.0.1", &address.address);
    SocketHandle client = socketOpenStream();
    widenBuffers(client);
    if (listener == NO_SOCKET || client == NO_SOCKET || socketConnect(client, &address) != 0)
        return 1;
    SocketHandle server = acceptConnection(listener);
    if (server == NO_SOCKET)
        return 1;
    widenBuffers(server);

    RdfdbConnection *connection = newConnectionRecord(0);
    if (connection == nullptr)
        return 1;
    connection->socketHandle = client;

    const std::string reply = manyRowsReply();
    std::vector<char> buffer(64 * 1024);
    int status = 0;
    for (int i = 0; i < REPLIES; ++i) {
        if (sendAll(server, reply.data(), reply.size()) != 0 || libraryRows(connection) != MANY_ROWS + 1)
            status = 1;
        dropCommands(server, buffer);
        if (sendAll(server, reply.data(), reply.size()) != 0 ||
            rawRows(client, reply.size(), buffer.data(), buffer.size()) != MANY_ROWS + 2)
            status = 1;
    }
    printf("%d replies of %d rows\n", REPLIES, MANY_ROWS);
    freeConnection(connection);
    socketClose(server);
    socketClose(listener);
    socketLayerStop();
    return status;
}
