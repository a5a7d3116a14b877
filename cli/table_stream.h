// table_stream.h - a table written row by row as its rows are known, for
// commands whose rows take long to gather (ls of a large folder, export).
#ifndef VESMER_CLI_TABLE_STREAM_H
#define VESMER_CLI_TABLE_STREAM_H

#include <string>
#include <vector>

#include "output.h"
#include "table_format.h"

namespace cli {

// How a command's rows are to be printed.
struct Printing {
    Output *output = nullptr;
    OutputStyle style = OutputStyle::TabSeparated;
    FormatOptions format;
    bool showProgress = false; // standard error is a terminal
};

class TableStream {
public:
    TableStream(const Printing &printing, std::vector<std::string> columns);
    // Written at once, except in the aligned form, whose widths need every row.
    void add(std::vector<Cell> row);
    void finish();

private:
    Printing printing_;
    Table table_;
    bool started_ = false;
    bool anyRow_ = false;
};

} // namespace cli

#endif
