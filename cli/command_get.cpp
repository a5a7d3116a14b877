// command_get.cpp - `vesmer get FILE-OR-URI PATH...`.
#include "commands.h"
#include "data_cells.h"
#include "path_values.h"

namespace cli {

namespace {

// Whether any statement names the resource, as subject or as object.
bool resourceExists(MetadataConnection *connection, const std::string &uri, bool &exists, Failure &failure)
{
    exists = false;
    for (int flags : {0, VL_FSDATA_REVERSE}) {
        MetadataCursor cursor = nullptr;
        int code = VL_FindPropertyOpen(connection, uri.c_str(), flags, &cursor);
        if (code != VL_OK) {
            failure = libraryFailure("cannot look for <" + uri + ">", code);
            return false;
        }
        FSData record = {};
        code = VL_FindPropertyNext(cursor, &record);
        if (code == VL_OK) {
            VL_DestroyFSDataMembers(&record);
            VL_FindPropertyClose(cursor);
            exists = true;
            return true;
        }
        if (code != RDFDB_E_NO_MORE_RESULTS) {
            failure = libraryFailure("cannot look for <" + uri + ">", code);
            return false;
        }
    }
    return true;
}

} // namespace

Outcome runGet(const Invocation &invocation, Session &session)
{
    Failure failure;
    const std::string &uri = invocation.operands[0];
    MetadataConnection *connection = session.metadata(failure);
    if (!connection)
        return failedOutcome(failure);

    Outcome outcome;
    outcome.table.columns = {"path", "value", "kind"};
    for (size_t i = 1; i < invocation.operands.size(); ++i) {
        const std::string &path = invocation.operands[i];
        auto addRow = [&](const Data &value) {
            outcome.table.rows.push_back(
                {Cell::ofText(path), cellOf(value), Cell::ofText(kindName(value.type))});
        };
        if (!forEachPathValue(connection, uri, path, addRow, failure))
            return failedOutcome(failure);
    }
    if (outcome.table.rows.empty()) {
        bool exists = true;
        if (!resourceExists(connection, uri, exists, failure))
            return failedOutcome(failure);
        if (!exists)
            outcome.note = "no record <" + uri + "> in the database '" + session.settings().database + "'";
    }
    return outcome;
}

} // namespace cli
