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

// Aligned and TabSeparated: a header line, then one line per row; a table
// without columns gives "". Json: an array with one object per row, keyed
// by the column names.
std::string formatTable(const Table &table, OutputStyle style);

// Columns of display width a UTF-8 text takes on a terminal: most characters
// 1, East Asian wide characters 2, combining marks 0. Bytes that are no
// valid UTF-8 count 1 each.
size_t displayWidth(const std::string &text);

} // namespace cli

#endif
