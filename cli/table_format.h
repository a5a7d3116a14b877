// table_format.h - writing a Table as an aligned table, tab-separated lines
// or JSON. Pure text work: the caller prints the result.
#ifndef VESMER_CLI_TABLE_FORMAT_H
#define VESMER_CLI_TABLE_FORMAT_H

#include <string>

#include "table.h"

namespace cli {

enum class OutputStyle {
    Aligned,
    TabSeparated,
    Json
};

struct FormatOptions {
    // Resource names whole, without the known prefixes (--full-uris).
    bool fullUris = false;
};

// Aligned and TabSeparated: a header line, then one line per row; a table
// without columns gives "". Json: an array with one object per row, keyed
// by the column names.
// JSON keys are the column names made identifiers: a name that is one
// stays, others are lower-cased with "_" for each run of other characters
// ("Vesmer Title" gives "vesmer_title", "value type" "value_type").
std::string formatTable(const Table &table, OutputStyle style, const FormatOptions &options = {});

// The pieces of the tab-separated and JSON forms, for rows written as they
// are known: the header line (TabSeparated) or "[" (Json), one row, and the
// end ("" or "]"). `first` tells the first row of a JSON array.
std::string formatStart(const std::vector<std::string> &columns, OutputStyle style);
std::string formatRow(const std::vector<std::string> &columns, const std::vector<Cell> &row,
                      OutputStyle style, bool first, const FormatOptions &options = {});
std::string formatEnd(OutputStyle style, bool anyRow);

// The JSON key of a column (see formatTable).
std::string jsonKey(const std::string &column);

// A resource name with a namespace the server knows written as a prefixed
// name (http://purl.org/dc/elements/1.1/title gives dc:title); others as
// they are.
std::string shortUri(const std::string &uri);

// Columns of display width a UTF-8 text takes on a terminal: most characters
// 1, East Asian wide characters 2, combining marks 0. Bytes that are no
// valid UTF-8 count 1 each.
size_t displayWidth(const std::string &text);

} // namespace cli

#endif
