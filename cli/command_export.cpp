// command_export.cpp - `vesmer export RESOURCE...|--folder DIR`: the
// statements whose subject is each resource, as N-Triples or JSON, written
// as they are read.
#include <set>

#include "commands.h"
#include "cursor_reading.h"
#include "data_cells.h"
#include "folder_listing.h"
#include "ntriples.h"

namespace cli {

namespace {

std::string ntriplesValue(const Data &value)
{
    const char *text = value.value.text ? value.value.text : "";
    switch (value.type) {
    case VL_DATA_RESOURCE:
        return ntriplesResource(text);
    case VL_DATA_INTEGER:
        return ntriplesInteger(value.value.integer);
    default:
        return ntriplesLiteral(text);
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
    for (const std::string &uri : resources) {
        // A value with several types comes once per type; it is written once.
        std::set<std::string> seen;
        MetadataCursor cursor = nullptr;
        bool read =
            readCursor([&] { return VL_FindPropertyOpen(connection, uri.c_str(), 0, &cursor); },
                       [&] {
                           FSData record = {};
                           int code = VL_FindPropertyNext(cursor, &record);
                           if (code != VL_OK)
                               return code;
                           std::string property = record.property ? record.property : "";
                           std::string line = ntriplesResource(uri) + " " + ntriplesResource(property) + " " +
                                              ntriplesValue(record.value) + " .\n";
                           if (!seen.insert(line).second) {
                               VL_DestroyFSDataMembers(&record);
                               return code;
                           }
                           if (json)
                               stream.add({Cell::ofUri(uri), Cell::ofUri(property), cellOf(record.value),
                                           Cell::ofText(kindName(record.value.type))});
                           else
                               printing.output->write(line);
                           VL_DestroyFSDataMembers(&record);
                           return code;
                       },
                       "the statements of <" + uri + ">", failure);
        if (!read)
            return failedOutcome(failure);
        if (printing.output->failed())
            break;
    }
    if (json)
        stream.finish();
    Outcome outcome;
    outcome.printsTable = false;
    return outcome;
}

} // namespace cli
