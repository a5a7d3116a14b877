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

#endif
