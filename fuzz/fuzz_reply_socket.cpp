// fuzz_reply_socket - arbitrary reply bytes through the client layer and a
// real socket (fuzz_reply drives the reply reader directly).
//
// Input: a mode byte, an allocation-failure byte, then the bytes the
// "server" sends. They wait in a socket pair whose far end is shut for
// writing, so every receive returns at once and the stream ends where the
// input ends. One query reads them in the way the mode picks; a second
// query on the same connection then drops whatever the first left unread.
// Nothing may crash, leak or leave a block behind.
#include "vesmerlib.h"

#include "common/memory.h"
#include "rdfdb/connection.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int stopAfter(int, Data *columns, void *userData)
{
    int *left = static_cast<int *>(userData);
    (void)columns;
    return --*left == 0;
}

void readWithLibraryArrays(RdfdbConnection *connection)
{
    int count = 0;
    Data *row = nullptr;
    ResultCode result = RDFDB_QueryOpen(connection, "select", RDFDB_QUERY_GENERAL, &count, &row);
    while (result == VL_OK) {
        VL_DestroyDataArray(row, count);
        count = 0;
        row = nullptr;
        result = RDFDB_QueryNext(connection, &count, &row);
    }
}

void readIntoCallersArray(RdfdbConnection *connection, int fieldCount)
{
    Data room[4];
    if (RDFDB_QueryOpen(connection, "select", RDFDB_QUERY_SINGLE_VARIABLE, nullptr, nullptr) != VL_OK)
        return;
    for (;;) {
        int count = fieldCount;
        Data *row = room;
        if (RDFDB_QueryNext(connection, &count, &row) != VL_OK)
            return;
        if (count != fieldCount || row != room)
            abort();
        VL_DestroyDataArrayMembers(room, count);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2 || size > 65536)
        return 0;
    int mode = data[0];
    long failAt = data[1] % 32;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0)
        return 0;
    const char *reply = reinterpret_cast<const char *>(data + 2);
    size_t length = size - 2;
    for (size_t sent = 0; sent < length;) {
        ssize_t n = write(pair[1], reply + sent, length - sent);
        if (n <= 0)
            abort();
        sent += static_cast<size_t>(n);
    }
    shutdown(pair[1], SHUT_WR);

    long before = memLiveBlocks();
    RdfdbConnection *connection = newConnectionRecord(0);
    if (connection == nullptr)
        abort();
    connection->socketHandle = static_cast<SocketHandle>(pair[0]);
    memSetFailAt(failAt);
    switch (mode & 3) {
    case 0:
        readWithLibraryArrays(connection);
        break;
    case 1:
        readIntoCallersArray(connection, 1 + ((mode >> 2) & 3));
        break;
    case 2: {
        RdfdbResultRow *rows = nullptr;
        if (RDFDB_Query(connection, "select", RDFDB_QUERY_GENERAL, &rows) == VL_OK)
            RDFDB_DestroyQueryResult(rows);
        break;
    }
    case 3: {
        int left = (mode >> 2) & 3; // 0: never stops
        RDFDB_QueryCallback(connection, "select", RDFDB_QUERY_GENERAL, stopAfter, &left);
        break;
    }
    }
    RDFDB_Query(connection, "second", RDFDB_QUERY_GENERAL, nullptr);
    memSetFailAt(0);
    if (connection->busy)
        abort();
    RDFDB_Disconnect(connection); // closes pair[0]
    close(pair[1]);
    if (memLiveBlocks() != before)
        abort();
    return 0;
}
