// command_statements.cpp - `vesmer props`, `vesmer put` and `vesmer remove`:
// the statements of one resource.
#include "commands.h"
#include "cursor_reading.h"
#include "data_cells.h"

namespace cli {

Outcome runProps(const Invocation &invocation, MetadataConnection *connection)
{
    const std::string &uri = invocation.operands[0];
    int flags = invocation.reverse ? VL_FSDATA_REVERSE : 0;
    Outcome outcome;
    outcome.table.columns = {"property", invocation.reverse ? "subject" : "value", "kind", "value type"};
    MetadataCursor cursor = nullptr;
    Failure failure;
    bool read = readCursor([&] { return VL_FindPropertyOpen(connection, uri.c_str(), flags, &cursor); },
                           [&] {
                               FSData record = {};
                               int code = VL_FindPropertyNext(cursor, &record);
                               if (code == VL_OK) {
                                   outcome.table.rows.push_back(
                                       {Cell::ofText(record.property ? record.property : ""),
                                        cellOf(record.value), Cell::ofText(kindName(record.value.type)),
                                        record.valueType ? Cell::ofText(record.valueType) : Cell::null()});
                                   VL_DestroyFSDataMembers(&record);
                               }
                               return code;
                           },
                           "the statements of <" + uri + ">", failure);
    return read ? outcome : failedOutcome(failure);
}

Outcome runPutOrRemove(const Invocation &invocation, MetadataConnection *connection)
{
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
    bool put = invocation.command == Command::Put;
    int code = put ? VL_PutProperty(connection, uri.c_str(), &record)
                   : VL_RemoveProperty(connection, uri.c_str(), &record);
    if (code != VL_OK)
        return failedOutcome(
            libraryFailure(std::string(put ? "cannot add" : "cannot remove") + " the statement", code));
    Outcome outcome;
    outcome.printsTable = false;
    return outcome;
}

} // namespace cli
