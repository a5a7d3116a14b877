// command_query.cpp - `vesmer query 'COMMAND'`: a raw command and its rows.
#include "commands.h"
#include "cursor_reading.h"
#include "data_cells.h"

namespace cli {

namespace {

// A select's reply begins with its header row: a variable names its column
// ("?t" gives t), and a constant term in the select list stands for itself.
// Other commands may reply with rows of their own; a first row made only of
// variables is taken as their header too.
bool isSelect(const std::string &command)
{
    size_t start = command.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || command.size() - start < 7)
        return false;
    std::string word = command.substr(start, 7);
    for (char &c : word)
        c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    return word == "select " || word == "select\t";
}

bool isHeaderRow(const std::string &command, const Data *fields, int count)
{
    if (count <= 0)
        return false;
    if (isSelect(command))
        return true;
    for (int i = 0; i < count; ++i)
        if (fields[i].type != VL_DATA_VARIABLE)
            return false;
    return true;
}

std::string columnName(const Data &field)
{
    if (field.type == VL_DATA_VARIABLE)
        return field.value.text ? field.value.text : "";
    Cell cell = cellOf(field);
    return cell.kind == Cell::Kind::Integer ? std::to_string(cell.integer) : cell.text;
}

// Columns that no header named are numbered from 1.
void nameMissingColumns(Table &table)
{
    size_t widest = table.columns.size();
    for (const std::vector<Cell> &row : table.rows)
        widest = std::max(widest, row.size());
    for (size_t i = table.columns.size(); i < widest; ++i)
        table.columns.push_back(std::to_string(i + 1));
}

} // namespace

Outcome runQuery(const Invocation &invocation, Session &session)
{
    Failure failure;
    RdfdbConnection *connection = session.rdfdb(failure);
    if (!connection)
        return failedOutcome(failure);

    Outcome outcome;
    bool first = true;
    bool read = readCursor(
        [&] {
            return RDFDB_QueryOpen(connection, invocation.operands[0].c_str(), RDFDB_QUERY_GENERAL, nullptr,
                                   nullptr);
        },
        [&] {
            // A count of 0 and no array: each row is read whole, in a new array.
            int count = 0;
            Data *fields = nullptr;
            int code = RDFDB_QueryNext(connection, &count, &fields);
            if (code != VL_OK)
                return code;
            if (first && isHeaderRow(invocation.operands[0], fields, count)) {
                for (int i = 0; i < count; ++i)
                    outcome.table.columns.push_back(columnName(fields[i]));
            } else {
                std::vector<Cell> row;
                for (int i = 0; i < count; ++i)
                    row.push_back(cellOf(fields[i]));
                outcome.table.rows.push_back(row);
            }
            first = false;
            VL_DestroyDataArray(fields, count);
            return code;
        },
        "the reply to the command", failure);
    // The status line of a command that succeeded ends the rows with 503.
    if (!read)
        return failedOutcome(failure);
    nameMissingColumns(outcome.table);
    return outcome;
}

} // namespace cli
