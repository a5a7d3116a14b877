// command_schema.cpp - `vesmer instances` and `vesmer restrictions`.
#include "commands.h"
#include "data_cells.h"

namespace cli {

namespace {

// The columns a restriction row has for these flags, for the header of a
// listing without rows: the chosen optional ones in the library's order,
// then the property.
std::vector<std::string> restrictionColumnNames(int flags)
{
    std::vector<std::string> names;
    for (const RestrictionColumn &column : restrictionColumns())
        if (flags & column.flag)
            names.push_back(column.columnName);
    names.push_back("property");
    return names;
}

} // namespace

Outcome runInstances(const Invocation &invocation, Session &session)
{
    Failure failure;
    MetadataConnection *connection = session.metadata(failure);
    if (!connection)
        return failedOutcome(failure);
    const std::string &classUri = invocation.operands[0];
    MetadataCursor cursor = nullptr;
    int code = VL_FindObjectByTypeOpen(connection, classUri.c_str(), 0, &cursor);
    if (code != VL_OK)
        return failedOutcome(libraryFailure("cannot list the instances of <" + classUri + ">", code));

    Outcome outcome;
    outcome.table.columns = {"instance"};
    for (;;) {
        URI instance = nullptr;
        code = VL_FindObjectByTypeNext(cursor, &instance);
        if (code != VL_OK)
            break;  // the library has closed the cursor
        outcome.table.rows.push_back({Cell::ofText(instance ? instance : "")});
        VL_DestroyURI(instance);
    }
    if (code != RDFDB_E_NO_MORE_RESULTS)
        return failedOutcome(libraryFailure("reading the instances of <" + classUri + "> failed", code));
    return outcome;
}

Outcome runRestrictions(const Invocation &invocation, Session &session)
{
    Failure failure;
    MetadataConnection *connection = session.metadata(failure);
    if (!connection)
        return failedOutcome(failure);
    const std::string &classUri = invocation.operands[0];
    MetadataCursor cursor = nullptr;
    int count = 0;
    int code = VL_FindPropertyByClassOpen(connection, classUri.c_str(), invocation.restrictionFlags, &cursor, &count);
    if (code != VL_OK)
        return failedOutcome(libraryFailure("cannot list the restrictions of <" + classUri + ">", code));

    Outcome outcome;
    outcome.table.columns = restrictionColumnNames(invocation.restrictionFlags);
    // One array serves every row: its keys are made once, its values replaced.
    KeyValuePair *pairs = nullptr;
    for (;;) {
        code = VL_FindPropertyByClassNext(cursor, &pairs);
        if (code != VL_OK)
            break;  // the library has closed the cursor
        // The keys are the column names as the server's header row gave them.
        outcome.table.columns.resize(static_cast<size_t>(count));
        std::vector<Cell> row;
        for (int i = 0; i < count; ++i) {
            if (pairs[i].key)
                outcome.table.columns[i] = pairs[i].key;
            row.push_back(cellOf(pairs[i].value));
        }
        outcome.table.rows.push_back(row);
        VL_DestroyKeyValuePairArrayMembers(pairs, count, 0);
    }
    VL_DestroyKeyValuePairArray(pairs, count, 1);
    if (code != RDFDB_E_NO_MORE_RESULTS)
        return failedOutcome(libraryFailure("reading the restrictions of <" + classUri + "> failed", code));
    return outcome;
}

} // namespace cli
