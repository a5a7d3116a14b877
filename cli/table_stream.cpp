// table_stream.cpp - writing a table row by row.
#include "table_stream.h"

namespace cli {

TableStream::TableStream(const Printing &printing, std::vector<std::string> columns) : printing_(printing)
{
    table_.columns = std::move(columns);
}

void TableStream::add(std::vector<Cell> row)
{
    if (printing_.style == OutputStyle::Aligned) {
        table_.rows.push_back(std::move(row));
        return;
    }
    if (!started_) {
        printing_.output->write(formatStart(table_.columns, printing_.style));
        started_ = true;
    }
    printing_.output->write(formatRow(table_.columns, row, printing_.style, !anyRow_, printing_.format));
    anyRow_ = true;
}

void TableStream::finish()
{
    if (printing_.style == OutputStyle::Aligned) {
        printing_.output->write(formatTable(table_, printing_.style, printing_.format));
        return;
    }
    if (!started_)
        printing_.output->write(formatStart(table_.columns, printing_.style));
    printing_.output->write(formatEnd(printing_.style, anyRow_));
}

} // namespace cli
