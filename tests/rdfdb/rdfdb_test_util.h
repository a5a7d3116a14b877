// rdfdb_test_util.h - small helpers shared by the client-layer tests.
#ifndef VESMER_TESTS_RDFDB_TEST_UTIL_H
#define VESMER_TESTS_RDFDB_TEST_UTIL_H

#include "common/last_error.h"
#include "common/memory.h"
#include "describe.h"
#include "scripted_peer.h"

#include <string>

// Fills both last-error texts, so a test can see that a failure empties them.
inline void dirtyLastErrorTexts()
{
    setLastErrorTexts("stale first", "stale second");
}

// The result of reading one row into a library array.
struct RowRead {
    ResultCode result;
    std::string row;
};

// QueryOpen with both places on `connection` (the count given, 0 by
// default); the row is described and freed.
inline RowRead openAndReadFirstRow(RdfdbConnection *connection, const char *command = "select",
                                   int givenCount = 0)
{
    int count = givenCount;
    Data *columns = nullptr;
    ResultCode result = RDFDB_QueryOpen(connection, command, RDFDB_QUERY_GENERAL, &count, &columns);
    RowRead read = {result, result == VL_OK ? describeRow(count, columns) : std::string()};
    if (result == VL_OK)
        VL_DestroyDataArray(columns, count);
    return read;
}

// Runs a query whose reply is only "#0\n" on the connection: shows that the
// connection is idle and usable, and that the command reads its own reply.
inline ResultCode runEmptyCommand(ScriptedPeer &peer, RdfdbConnection *connection)
{
    peer.reply("#0\n");
    return RDFDB_Query(connection, "ping", RDFDB_QUERY_GENERAL, nullptr);
}

// Rows of one resource each, `length` bytes in all (0, or at least 5), for
// replies of a chosen size. Their lengths vary from 5 to 104 bytes so that
// lines fall unevenly on buffer ends. Appends the rows as describeRows gives
// them to *described.
inline std::string resourceRows(size_t length, std::string *described)
{
    std::string rows;
    for (size_t index = 0; length > 0; ++index) {
        size_t size = 5 + index * 37 % 96;
        if (length < size + 5) // what would be left is too short for a row
            size = length;
        std::string name(size - 4, static_cast<char>('a' + index % 26));
        rows += "<" + name + ">\t\n";
        *described += "res:" + name + "\n";
        length -= size;
    }
    return rows;
}

#endif
