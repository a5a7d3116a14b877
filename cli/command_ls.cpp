// command_ls.cpp - `vesmer ls [-R] [FOLDER]`: the details view Explorer
// shows with the Vesmer columns.
//
// Each column's text is made as the column provider makes it: the file is
// identified by the marker in its name, the column's path is evaluated from
// that record, and the literal values found are joined by "," (integers and
// resources do not show). An entry without a marker has empty cells. Where
// Explorer would show an empty cell for a failed query, the tool reports
// the failure instead. Rows are written as they are known; -R lists each
// subfolder after its parent, its entries named by their path below FOLDER.
#include <cstdio>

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

// A folder with more entries than this shows a progress line on a terminal.
const size_t PROGRESS_THRESHOLD = 300;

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

class Progress {
public:
    Progress(bool shown, size_t total) : shown_(shown && total > PROGRESS_THRESHOLD), total_(total)
    {
    }
    ~Progress()
    {
        if (shown_ && done_ > 0)
            std::fputs("\r\033[K", stderr);
    }
    void step(const std::string &folder)
    {
        ++done_;
        if (shown_ && (done_ % 50 == 0 || done_ == total_))
            std::fprintf(stderr, "\r%s: %zu of %zu entries", folder.c_str(), done_, total_);
    }

private:
    bool shown_;
    size_t total_;
    size_t done_ = 0;
};

std::string joined(const std::string &prefix, const std::string &name)
{
    return prefix.empty() ? name : prefix + "/" + name;
}

bool listOne(const std::string &folder, const std::string &prefix, const Invocation &invocation,
             Session &session, const Printing &printing, TableStream &stream, Failure &failure)
{
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries, failure))
        return false;
    Progress progress(printing.showProgress, entries.size());
    for (const FolderEntry &entry : entries) {
        std::vector<Cell> row = {Cell::ofText(joined(prefix, entry.name))};
        std::string identifier;
        if (!identifierOfFile(entry.name, identifier, failure))
            return false;
        if (!identifier.empty()) {
            // The server is asked only once some entry carries a marker.
            MetadataConnection *connection = session.metadata(failure);
            if (!connection)
                return false;
            for (const Column &column : vesmerColumns) {
                std::string text;
                if (!columnText(connection, identifier, column.path, text, failure))
                    return false;
                row.push_back(Cell::ofText(text));
            }
        }
        stream.add(row);
        progress.step(folder);
        if (printing.output->failed())
            return true; // main reports it
    }
    if (invocation.recursive)
        for (const FolderEntry &entry : entries)
            if (entry.isFolder && !entry.isLink &&
                !listOne(folder + "/" + entry.name, joined(prefix, entry.name), invocation, session, printing,
                         stream, failure))
                return false;
    return true;
}

} // namespace

Outcome runLs(const Invocation &invocation, Session &session, const Printing &printing)
{
    std::string folder = invocation.operands.empty() ? "." : invocation.operands[0];
    std::vector<std::string> columns = {"Name"};
    for (const Column &column : vesmerColumns)
        columns.push_back(column.title);
    TableStream stream(printing, columns);
    Failure failure;
    if (!listOne(folder, "", invocation, session, printing, stream, failure))
        return failedOutcome(failure);
    stream.finish();
    Outcome outcome;
    outcome.printsTable = false;
    return outcome;
}

} // namespace cli
