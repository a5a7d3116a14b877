// command_query.cpp - `vesmer query 'COMMAND'`: a raw command and its rows.
#include "commands.h"
#include "data_cells.h"

namespace cli {

namespace {

bool isHeaderRow(const Data *fields, int count)
{
    if (count <= 0)
        return false;
    for (int i = 0; i < count; ++i)
        if (fields[i].type != VL_DATA_VARIABLE)
            return false;
    return true;
}

// Columns that no header named are numbered from 1.
void nameMissingColumns(Table &table)
{
    size_t widest = table.columns.size();
    for (const std::vector<Cell> &row : table.rows)
        widest = std::max(widest, row.size());
    for (size_t i = table.columns.size(); i < widest; ++i)
        table.columns.push_back(std::to_string(i + 1));
}

} // namespace

Outcome runQuery(const Invocation &invocation, Session &session)
{
    Failure failure;
    RdfdbConnection *connection = session.rdfdb(failure);
    if (!connection)
        return failedOutcome(failure);

    Outcome outcome;
    // A count of 0 and no array: every row is read whole, in a new array.
    int count = 0;
    Data *fields = nullptr;
    int code = RDFDB_QueryOpen(connection, invocation.operands[0].c_str(), 2, &count, &fields);
    for (bool first = true; code == VL_OK; first = false) {
        if (first && isHeaderRow(fields, count)) {
            for (int i = 0; i < count; ++i)
                outcome.table.columns.push_back(fields[i].value.text ? fields[i].value.text : "");
        } else {
            std::vector<Cell> row;
            for (int i = 0; i < count; ++i)
                row.push_back(cellOf(fields[i]));
            outcome.table.rows.push_back(row);
        }
        VL_DestroyDataArray(fields, count);
        count = 0;
        fields = nullptr;
        code = RDFDB_QueryNext(connection, &count, &fields);
    }
    // 503 is the status line of a command that succeeded.
    if (code != RDFDB_E_NO_MORE_RESULTS)
        return failedOutcome(libraryFailure("the query failed", code));
    nameMissingColumns(outcome.table);
    return outcome;
}

} // namespace cli
