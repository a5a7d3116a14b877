// How both rows benchmarks read a many-row reply: as the metadata layer
// does, the header row first, then each row into one array of the header's
// count, its texts released after each row.
#pragma once

#include "vesmerlib.h"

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
