// command_get.cpp - `vesmer get FILE-OR-URI PATH...`.
#include "commands.h"
#include "data_cells.h"
#include "file_names.h"
#include "path_values.h"

namespace cli {

namespace {

// The record a get starts from: the file's marker, or the argument itself
// when it has no marker but the form of a URI.
bool startResource(const std::string &target, std::string &uri, Failure &failure)
{
    if (!identifierOfFile(target, uri, failure))
        return false;
    if (uri.empty() && looksLikeUri(target))
        uri = target;
    if (uri.empty()) {
        failure.action = "'" + target + "' has no {LUID...} marker in its name and is no URI";
        return false;
    }
    return true;
}

} // namespace

Outcome runGet(const Invocation &invocation, Session &session)
{
    Failure failure;
    std::string uri;
    if (!startResource(invocation.operands[0], uri, failure))
        return failedOutcome(failure);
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
    return outcome;
}

} // namespace cli
