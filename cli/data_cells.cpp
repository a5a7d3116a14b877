// data_cells.cpp - the library's Data values as table cells.
#include "data_cells.h"

namespace cli {

namespace {

std::string textOf(const Data &value)
{
    return value.value.text ? value.value.text : "";
}

} // namespace

Cell cellOf(const Data &value)
{
    switch (value.type) {
    case VL_DATA_LITERAL:
        return Cell::ofText(textOf(value));
    case VL_DATA_RESOURCE:
        return Cell::ofUri(textOf(value));
    case VL_DATA_INTEGER:
        return Cell::ofInteger(value.value.integer);
    case VL_DATA_VARIABLE:
        return Cell::ofText("?" + textOf(value));
    default:
        return Cell::null();
    }
}

const char *kindName(DataType type)
{
    switch (type) {
    case VL_DATA_LITERAL:
        return "literal";
    case VL_DATA_INTEGER:
        return "integer";
    case VL_DATA_RESOURCE:
        return "resource";
    case VL_DATA_VARIABLE:
        return "variable";
    case VL_DATA_NULL:
        return "null";
    default:
        return "none";
    }
}

} // namespace cli
