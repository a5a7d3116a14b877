// table.h - the rows a command prints, before they are formatted.
#ifndef VESMER_CLI_TABLE_H
#define VESMER_CLI_TABLE_H

#include <string>
#include <vector>

namespace cli {

// One field. Integers stay numbers and absent values stay absent, so that
// the JSON form can tell 7 from "7" and null from "".
struct Cell {
    enum class Kind {
        Text,
        Integer,
        Null
    };
    Kind kind = Kind::Null;
    std::string text;
    long long integer = 0;
    bool isUri = false; // a resource's name, shortened by known prefixes on output

    static Cell ofText(std::string value)
    {
        Cell cell;
        cell.kind = Kind::Text;
        cell.text = std::move(value);
        return cell;
    }
    static Cell ofUri(std::string value)
    {
        Cell cell = ofText(std::move(value));
        cell.isUri = true;
        return cell;
    }
    static Cell ofInteger(long long value)
    {
        Cell cell;
        cell.kind = Kind::Integer;
        cell.integer = value;
        return cell;
    }
    static Cell null()
    {
        return Cell();
    }
};

struct Table {
    std::vector<std::string> columns;
    // A row shorter than `columns` has null cells at its end.
    std::vector<std::vector<Cell>> rows;
};

} // namespace cli

#endif
