// command_ls.cpp - `vesmer ls [FOLDER]`: the details view Explorer shows
// with the Vesmer columns.
//
// Each column's text is made as the column provider makes it: the file is
// identified by the marker in its name, the column's path is evaluated from
// that record, and the literal values found are joined by "," (integers and
// resources do not show). An entry without a marker has empty cells. Where
// Explorer would show an empty cell for a failed query, the tool reports
// the failure instead.
#include "commands.h"
#include "folder_listing.h"
#include "path_values.h"

namespace cli {

namespace {

struct Column {
    const char *title;
    const char *path;
};

const Column vesmerColumns[] = {
    {"Vesmer Title", "dc:title"},
    {"Vesmer Author", "dc:creator/dc:title"},
};

bool columnText(MetadataConnection *connection, const std::string &identifier, const char *path,
                std::string &text, Failure &failure)
{
    auto appendLiteral = [&text](const Data &value) {
        if (value.type != VL_DATA_LITERAL)
            return;
        if (!text.empty())
            text += ",";
        text += value.value.text ? value.value.text : "";
    };
    return forEachPathValue(connection, identifier, path, appendLiteral, failure);
}

} // namespace

Outcome runLs(const Invocation &invocation, Session &session)
{
    std::string folder = invocation.operands.empty() ? "." : invocation.operands[0];
    Failure failure;
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries, failure))
        return failedOutcome(failure);

    Outcome outcome;
    outcome.table.columns = {"Name"};
    for (const Column &column : vesmerColumns)
        outcome.table.columns.push_back(column.title);
    for (const FolderEntry &entry : entries) {
        std::vector<Cell> row = {Cell::ofText(entry.name)};
        std::string identifier;
        if (!identifierOfFile(entry.name, identifier, failure))
            return failedOutcome(failure);
        if (!identifier.empty()) {
            // The server is asked only once some entry carries a marker.
            MetadataConnection *connection = session.metadata(failure);
            if (!connection)
                return failedOutcome(failure);
            for (const Column &column : vesmerColumns) {
                std::string text;
                if (!columnText(connection, identifier, column.path, text, failure))
                    return failedOutcome(failure);
                row.push_back(Cell::ofText(text));
            }
        }
        outcome.table.rows.push_back(row);
    }
    return outcome;
}

} // namespace cli
