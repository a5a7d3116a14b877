// command_schema.cpp - `vesmer instances` and `vesmer restrictions`.
#include "commands.h"
#include "cursor_reading.h"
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

Outcome runInstances(const Invocation &invocation, MetadataConnection *connection)
{
    const std::string &classUri = invocation.operands[0];
    Outcome outcome;
    outcome.table.columns = {"instance"};
    MetadataCursor cursor = nullptr;
    Failure failure;
    bool read = readCursor([&] { return VL_FindObjectByTypeOpen(connection, classUri.c_str(), 0, &cursor); },
                           [&] {
                               URI instance = nullptr;
                               int code = VL_FindObjectByTypeNext(cursor, &instance);
                               if (code == VL_OK) {
                                   outcome.table.rows.push_back({Cell::ofUri(instance ? instance : "")});
                                   VL_DestroyURI(instance);
                               }
                               return code;
                           },
                           "the instances of <" + classUri + ">", failure);
    return read ? outcome : failedOutcome(failure);
}

Outcome runRestrictions(const Invocation &invocation, MetadataConnection *connection)
{
    const std::string &classUri = invocation.operands[0];
    Outcome outcome;
    outcome.table.columns = restrictionColumnNames(invocation.restrictionFlags);
    MetadataCursor cursor = nullptr;
    int count = 0;
    // One array serves every row: its keys are made once, its values replaced.
    KeyValuePair *pairs = nullptr;
    Failure failure;
    bool read = readCursor(
        [&] {
            return VL_FindPropertyByClassOpen(connection, classUri.c_str(), invocation.restrictionFlags,
                                              &cursor, &count);
        },
        [&] {
            int code = VL_FindPropertyByClassNext(cursor, &pairs);
            if (code == VL_OK) {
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
            return code;
        },
        "the restrictions of <" + classUri + ">", failure);
    VL_DestroyKeyValuePairArray(pairs, count, 1);
    return read ? outcome : failedOutcome(failure);
}

} // namespace cli
