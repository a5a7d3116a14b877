// command_ls.cpp - `vesmer ls [-R] [FOLDER]`: the details view Explorer
// shows with the Vesmer columns.
//
// Each column's text is made as the column provider makes it: the file is
// identified by the marker in its name, the column's path is evaluated from
// that record, and the literal values found are joined by "," (integers and
// resources do not show). An entry without a marker, or with one whose
// identifier a URI cannot hold unescaped, has empty cells. Where Explorer
// would show an empty cell for a failed query, the tool shows FAILED_CELL,
// tells the failure on stderr and goes on; the listing then ends with exit
// status 1. Only a server that cannot be reached or stops answering ends it
// at once (every later entry would fail alike). Rows are written as they
// are known; -R lists each subfolder after its parent, its entries named by
// their path below FOLDER.
#include <cstdio>

#include "commands.h"
#include "common/text.h"
#include "connect_failure.h"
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

// The cell of a column whose query failed.
const char FAILED_CELL[] = "(failed)";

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
        clear();
    }
    void step(const std::string &folder)
    {
        ++done_;
        if (shown_ && (done_ % 50 == 0 || done_ == total_))
            std::fprintf(stderr, "\r%s: %zu of %zu entries", folder.c_str(), done_, total_);
    }
    // Wipes the progress line, so that a message can take its place.
    void clear()
    {
        if (shown_ && done_ > 0)
            std::fputs("\r\033[K", stderr);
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

// What one listing has met so far.
struct Listing {
    const Invocation &invocation;
    Session &session;
    const Printing &printing;
    TableStream &stream;
    size_t failedEntries = 0;
};

// Tells a failure that the listing goes on after.
void tellFailure(const Listing &listing, Failure failure)
{
    explainCommandFailure(listing.session.settings(), failure);
    std::string lines = describeFailure(failure);
    std::fwrite(lines.data(), 1, lines.size(), stderr);
    std::fflush(stderr);
}

// The marked entry's Vesmer cells. False, with `failure` filled, when the
// listing cannot go on.
bool markedCells(Listing &listing, const std::string &name, const std::string &identifier, Progress &progress,
                 std::vector<Cell> &row, Failure &failure)
{
    // The server is asked only once some entry carries a marker.
    MetadataConnection *connection = listing.session.metadata(failure);
    if (!connection)
        return false;
    bool failed = false;
    for (const Column &column : vesmerColumns) {
        std::string text;
        Failure queryFailure;
        if (columnText(connection, identifier, column.path, text, queryFailure)) {
            row.push_back(Cell::ofText(text));
            continue;
        }
        explainCommandFailure(listing.session.settings(), queryFailure);
        if (queryFailure.exitCode == EXIT_CODE_NO_SERVER) {
            failure = queryFailure;
            return false;
        }
        progress.clear();
        queryFailure.action = "'" + name + "': " + queryFailure.action;
        if (!queryFailure.explanation.empty())
            queryFailure.explanation = "'" + name + "': " + queryFailure.explanation;
        tellFailure(listing, queryFailure);
        failed = true;
        row.push_back(Cell::ofText(FAILED_CELL));
    }
    if (failed)
        ++listing.failedEntries;
    return true;
}

bool listOne(Listing &listing, const std::string &folder, const std::string &prefix, Failure &failure)
{
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries, failure))
        return false;
    Progress progress(listing.printing.showProgress, entries.size());
    for (const FolderEntry &entry : entries) {
        std::string name = joined(prefix, entry.name);
        std::vector<Cell> row = {Cell::ofText(name)};
        std::string identifier;
        if (!identifierOfFile(entry.name, identifier, failure))
            return false;
        // A marker whose identifier a URI cannot hold would only be refused
        // by the server: such a name counts as unmarked.
        if (!identifier.empty() && identifierFitsUri(identifier.data(), identifier.size()) &&
            !markedCells(listing, name, identifier, progress, row, failure))
            return false;
        listing.stream.add(row);
        progress.step(folder);
        if (listing.printing.output->failed())
            return true; // main reports it
    }
    if (!listing.invocation.recursive)
        return true;
    for (const FolderEntry &entry : entries) {
        if (!entry.isFolder || entry.isLink)
            continue;
        Failure folderFailure;
        if (!listOne(listing, folder + "/" + entry.name, joined(prefix, entry.name), folderFailure)) {
            if (folderFailure.exitCode == EXIT_CODE_NO_SERVER || listing.printing.output->failed()) {
                failure = folderFailure;
                return false;
            }
            // An unreadable subfolder: the rest of the tree still shows.
            progress.clear();
            tellFailure(listing, folderFailure);
            ++listing.failedEntries;
        }
    }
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
    Listing listing = {invocation, session, printing, stream};
    Failure failure;
    if (!listOne(listing, folder, "", failure))
        return failedOutcome(failure);
    stream.finish();
    if (listing.failedEntries > 0) {
        failure.explanation = std::to_string(listing.failedEntries) +
                              (listing.failedEntries == 1 ? " entry" : " entries") +
                              " could not be read (told above; their cells show " + FAILED_CELL + ")";
        return failedOutcome(failure);
    }
    Outcome outcome;
    outcome.printsTable = false;
    return outcome;
}

} // namespace cli
