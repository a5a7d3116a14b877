// data_cells.h - the library's Data values as table cells.
#ifndef VESMER_CLI_DATA_CELLS_H
#define VESMER_CLI_DATA_CELLS_H

#include "table.h"
#include "vesmerlib.h"

namespace cli {

// Literals and resources as their text, integers as numbers, variables as
// "?name", empty fields as null.
Cell cellOf(const Data &value);

// "literal", "integer", "resource", "variable", "null"; "none" otherwise.
const char *kindName(DataType type);

} // namespace cli

#endif
