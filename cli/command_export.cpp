// command_export.cpp - `vesmer export RESOURCE...|--folder DIR`: the
// statements whose subject is each resource, and those of the blank nodes
// that hang from it to any depth (its concise bounded description), as
// N-Triples or JSON. A subject whose statements cannot be read is reported
// and skipped; the exit status then says so.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "commands.h"
#include "cursor_reading.h"
#include "data_cells.h"
#include "folder_listing.h"
#include "ntriples.h"

namespace cli {

namespace {

// One statement as read: the value as the library gave it, or an integer
// the server sent as the literal of its digits because it passes 32 bits.
struct Row {
    std::string property;
    DataType type = VL_DATA_LITERAL;
    std::string text;      // literal and resource values
    long long integer = 0; // integer values
};

bool isBlankResource(const std::string &uri)
{
    return uri.size() > 2 && uri.compare(0, 2, "_:") == 0;
}

// Digits that do not fit 32 bits: the server's way of sending such an
// integer, or a literal that merely looks like one.
bool isWideDigits(const std::string &text, long long &value)
{
    const size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() > 20)
        return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    errno = 0;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return errno == 0 && (value < INT_MIN || value > INT_MAX);
}

std::string ntriplesValue(const Row &row)
{
    switch (row.type) {
    case VL_DATA_RESOURCE:
        return ntriplesResource(row.text);
    case VL_DATA_INTEGER:
        return ntriplesInteger(row.integer);
    default:
        return ntriplesLiteral(row.text);
    }
}

Cell cellOfRow(const Row &row)
{
    switch (row.type) {
    case VL_DATA_RESOURCE:
        return Cell::ofUri(row.text);
    case VL_DATA_INTEGER:
        return Cell::ofInteger(row.integer);
    default:
        return Cell::ofText(row.text);
    }
}

// The resources of the files in DIR that carry a numbered marker.
bool folderResources(const std::string &folder, std::vector<std::string> &resources, Failure &failure)
{
    std::vector<FolderEntry> entries;
    if (!listFolder(folder, entries, failure))
        return false;
    for (const FolderEntry &entry : entries) {
        std::string identifier;
        if (!identifierOfFile(entry.name, identifier, failure))
            return false;
        if (isNumberedIdentifier(identifier))
            resources.push_back(identifier);
    }
    return true;
}

struct Exporter {
    Session &session;
    MetadataConnection *connection;
    const Printing &printing;
    TableStream &stream;
    bool json;
    std::set<std::string> done; // subjects written or being written
    size_t skipped = 0;

    // Whether the database holds the statement with this value term, asked
    // with a select that changes nothing.
    bool holds(const std::string &subject, const std::string &property, const std::string &value)
    {
        std::string question = "select <" + subject + "> from " + session.settings().database + " where (<" +
                               subject + "> <" + property + "> " + value + ")";
        Failure unused;
        RdfdbConnection *rdfdb = session.rdfdb(unused);
        if (!rdfdb)
            return false;
        int count = 0;
        Data *row = nullptr;
        if (RDFDB_QueryOpen(rdfdb, question.c_str(), 2, &count, &row) != VL_OK)
            return false;
        VL_DestroyDataArray(row, count);
        bool held = false;
        for (;;) {
            int columns = 0;
            Data *values = nullptr;
            if (RDFDB_QueryNext(rdfdb, &columns, &values) != VL_OK)
                break;
            VL_DestroyDataArray(values, columns);
            held = true;
        }
        RDFDB_QueryClose(rdfdb);
        return held;
    }

    // The rows of one subject. A value with several types comes once per
    // type; it is kept once.
    bool readRows(const std::string &uri, std::vector<Row> &rows, Failure &failure)
    {
        std::set<std::string> seen;
        MetadataCursor cursor = nullptr;
        return readCursor([&] { return VL_FindPropertyOpen(connection, uri.c_str(), 0, &cursor); },
                          [&] {
                              FSData record = {};
                              int code = VL_FindPropertyNext(cursor, &record);
                              if (code != VL_OK)
                                  return code;
                              Row row;
                              row.property = record.property ? record.property : "";
                              row.type = record.value.type;
                              if (row.type == VL_DATA_INTEGER)
                                  row.integer = record.value.value.integer;
                              else
                                  row.text = record.value.value.text ? record.value.value.text : "";
                              VL_DestroyFSDataMembers(&record);
                              if (seen.insert(row.property + '\n' + ntriplesValue(row)).second)
                                  rows.push_back(std::move(row));
                              return code;
                          },
                          "the statements of <" + uri + ">", failure);
    }

    // A literal of wide digits is an integer when the integer is there
    // (both may be, then both are written).
    void addWideIntegers(const std::string &uri, std::vector<Row> &rows)
    {
        const size_t count = rows.size();
        for (size_t i = 0; i < count; ++i) {
            long long value = 0;
            if (rows[i].type != VL_DATA_LITERAL || !isWideDigits(rows[i].text, value) ||
                !holds(uri, rows[i].property, rows[i].text))
                continue;
            Row integer = rows[i];
            integer.type = VL_DATA_INTEGER;
            integer.integer = value;
            if (holds(uri, rows[i].property, quotedLiteral(rows[i].text)))
                rows.push_back(std::move(integer));
            else
                rows[i] = std::move(integer);
        }
    }

    void write(const std::string &uri, const Row &row)
    {
        if (json)
            stream.add({Cell::ofUri(uri), Cell::ofUri(row.property), cellOfRow(row),
                        Cell::ofText(kindName(row.type))});
        else
            printing.output->write(ntriplesResource(uri) + " " + ntriplesResource(row.property) + " " +
                                   ntriplesValue(row) + " .\n");
    }

    // False when the export cannot go on.
    bool exportSubject(const std::string &top, Failure &failure)
    {
        std::vector<std::string> pending{top};
        while (!pending.empty()) {
            const std::string uri = pending.back();
            pending.pop_back();
            if (!done.insert(uri).second)
                continue;
            std::vector<Row> rows;
            Failure rowFailure;
            if (!readRows(uri, rows, rowFailure)) {
                // A server that ends the reply with a failure (a row too
                // wide for a line) leaves the connection ready for the next
                // subject; anything else stops the export.
                if (rowFailure.code != RDFDB_E_SERVER) {
                    failure = rowFailure;
                    return false;
                }
                ++skipped;
                std::fputs(describeFailure(rowFailure).c_str(), stderr);
            }
            addWideIntegers(uri, rows);
            for (const Row &row : rows) {
                write(uri, row);
                if (row.type == VL_DATA_RESOURCE && isBlankResource(row.text))
                    pending.push_back(row.text);
            }
            if (printing.output->failed())
                return true;
        }
        return true;
    }
};

} // namespace

Outcome runExport(const Invocation &invocation, Session &session, const Printing &printing)
{
    Failure failure;
    std::vector<std::string> resources = invocation.operands;
    if (!invocation.folder.empty() && !folderResources(invocation.folder, resources, failure))
        return failedOutcome(failure);
    MetadataConnection *connection = session.metadata(failure);
    if (!connection)
        return failedOutcome(failure);

    bool json = printing.style == OutputStyle::Json;
    Printing rows = printing;
    rows.format.fullUris = true; // an export is read back by programs
    TableStream stream(rows, {"subject", "property", "value", "kind"});
    Exporter exporter{session, connection, printing, stream, json, {}, 0};
    for (const std::string &uri : resources) {
        if (!exporter.exportSubject(uri, failure))
            return failedOutcome(failure);
        if (printing.output->failed())
            break;
    }
    if (json)
        stream.finish();
    if (exporter.skipped > 0) {
        failure = Failure();
        failure.explanation = "the statements of " + std::to_string(exporter.skipped) +
                              (exporter.skipped == 1 ? " subject were" : " subjects were") +
                              " skipped (named above); everything else was written";
        return failedOutcome(failure);
    }
    Outcome outcome;
    outcome.printsTable = false;
    if (!invocation.folder.empty() && resources.empty())
        outcome.note = "no entry of '" + invocation.folder +
                       "' has a numbered {LUID...} marker (its subfolders are not looked into); nothing was "
                       "exported";
    return outcome;
}

} // namespace cli
