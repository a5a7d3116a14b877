// command_statements.cpp - `vesmer props`, `vesmer put` and `vesmer remove`:
// the statements of one resource.
#include "commands.h"
#include "cursor_reading.h"
#include "data_cells.h"
#include "ntriples.h"

namespace cli {

Outcome runProps(const Invocation &invocation, MetadataConnection *connection)
{
    const std::string &uri = invocation.operands[0];
    int flags = invocation.reverse ? VL_FSDATA_REVERSE : 0;
    Outcome outcome;
    outcome.table.columns = {"property", invocation.reverse ? "subject" : "value", "kind", "value_type"};
    MetadataCursor cursor = nullptr;
    Failure failure;
    bool read = readCursor([&] { return VL_FindPropertyOpen(connection, uri.c_str(), flags, &cursor); },
                           [&] {
                               FSData record = {};
                               int code = VL_FindPropertyNext(cursor, &record);
                               if (code == VL_OK) {
                                   outcome.table.rows.push_back(
                                       {Cell::ofUri(record.property ? record.property : ""),
                                        cellOf(record.value), Cell::ofText(kindName(record.value.type)),
                                        record.valueType ? Cell::ofUri(record.valueType) : Cell::null()});
                                   VL_DestroyFSDataMembers(&record);
                               }
                               return code;
                           },
                           "the statements of <" + uri + ">", failure);
    return read ? outcome : failedOutcome(failure);
}

namespace {

// The statement's value as the server reads it in a command.
std::string valueTerm(const Invocation &invocation)
{
    const std::string &value = invocation.operands[2];
    switch (invocation.valueKind) {
    case ValueKind::Resource:
        return "<" + value + ">";
    case ValueKind::Integer:
        return std::to_string(invocation.integerValue);
    case ValueKind::Literal:
        break;
    }
    return quotedLiteral(value);
}

// Whether the database holds the statement. The server takes the removal
// of an absent statement as done, so the tool looks first to say so.
bool statementExists(const Invocation &invocation, Session &session, bool &exists, Failure &failure)
{
    RdfdbConnection *connection = session.rdfdb(failure);
    if (!connection)
        return false;
    const std::string &uri = invocation.operands[0];
    std::string subject = invocation.reverse ? invocation.operands[2] : uri;
    std::string object = invocation.reverse ? "<" + uri + ">" : valueTerm(invocation);
    std::string command = "select <" + subject + "> from " + session.settings().database + " where (<" +
                          subject + "> <" + invocation.operands[1] + "> " + object + ")";
    int rows = 0;
    bool read = readCursor([&] { return RDFDB_QueryOpen(connection, command.c_str(), 2, nullptr, nullptr); },
                           [&] {
                               int count = 0;
                               Data *fields = nullptr;
                               int code = RDFDB_QueryNext(connection, &count, &fields);
                               if (code == VL_OK) {
                                   ++rows;
                                   VL_DestroyDataArray(fields, count);
                               }
                               return code;
                           },
                           "whether the statement is there", failure);
    exists = rows > 1; // the first row is the header
    return read;
}

} // namespace

Outcome runPutOrRemove(const Invocation &invocation, Session &session)
{
    Failure failure;
    MetadataConnection *connection = session.metadata(failure);
    if (!connection)
        return failedOutcome(failure);
    bool put = invocation.command == Command::Put;
    bool exists = true;
    if (!put && !statementExists(invocation, session, exists, failure))
        return failedOutcome(failure);

    const std::string &uri = invocation.operands[0];
    std::string property = invocation.operands[1];
    std::string value = invocation.operands[2];

    // The library only reads the record; the copies give it writable texts.
    FSData record = {};
    record.flags = invocation.reverse ? VL_FSDATA_REVERSE : 0;
    record.property = &property[0];
    switch (invocation.valueKind) {
    case ValueKind::Literal:
        record.value.type = VL_DATA_LITERAL;
        record.value.value.text = &value[0];
        break;
    case ValueKind::Resource:
        record.value.type = VL_DATA_RESOURCE;
        record.value.value.text = &value[0];
        break;
    case ValueKind::Integer:
        record.value.type = VL_DATA_INTEGER;
        record.value.value.integer = invocation.integerValue;
        break;
    }
    Outcome outcome;
    outcome.printsTable = false;
    if (!exists) {
        outcome.note =
            "the statement is not in the database '" + session.settings().database + "'; nothing was removed";
        return outcome;
    }
    int code = put ? VL_PutProperty(connection, uri.c_str(), &record)
                   : VL_RemoveProperty(connection, uri.c_str(), &record);
    if (code != VL_OK)
        return failedOutcome(
            libraryFailure(std::string(put ? "cannot add" : "cannot remove") + " the statement", code));
    return outcome;
}

} // namespace cli
