// How both rows benchmarks read a many-row reply: through the library as
// the metadata layer does (the header row first, then each row into one
// array of the header's count, its texts released after each row), and as
// the raw client does (receives and an LF scan, nothing more).
#pragma once

#include "vesmerlib.h"

#include "rdfdb/socket.h"

#include <string.h>

#include <string>

// The many-row select and the reply both benchmarks answer it with: a
// header and MANY_ROWS rows of a resource and a literal.
const char MANY_ROWS_COMMAND[] = "select ?s ?t from foo where (?s <dc:title> ?t)";
const int MANY_ROWS = 1000;

inline std::string manyRowsReply()
{
    std::string reply = "?s\t?t\t\n";
    for (int i = 0; i < MANY_ROWS; ++i)
        reply += "<luid:" + std::to_string(100000 + i) + ">\t\"Title number " + std::to_string(i) + "\"\t\n";
    return reply + "#0\n";
}

// The rows read, the header row included; -1 when the reply does not end
// as it should.
inline long readEveryRow(RdfdbConnection *connection, const char *command)
{
    int count = 0;
    Data *row = nullptr;
    if (RDFDB_QueryOpen(connection, command, RDFDB_QUERY_GENERAL, &count, &row) != VL_OK)
        return -1;
    long rows = 1;
    ResultCode result;
    while ((result = RDFDB_QueryNext(connection, &count, &row)) == VL_OK) {
        VL_DestroyDataArrayMembers(row, count);
        ++rows;
    }
    VL_DestroyDataArray(row, 0);
    return result == RDFDB_E_NO_MORE_RESULTS ? rows : -1;
}

// The raw client's loop: receives until `length` bytes arrived; returns the
// LF bytes seen, -1 when the stream ends or fails first.
inline long receiveCountingLines(SocketHandle handle, size_t length, char *buffer, size_t capacity)
{
    size_t total = 0;
    long lines = 0;
    while (total < length) {
        long received = socketReceive(handle, buffer, capacity);
        if (received <= 0)
            return -1;
        for (const char *p = buffer, *end = buffer + received;
             (p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
            ++lines;
        total += static_cast<size_t>(received);
    }
    return lines;
}
