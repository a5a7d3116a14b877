// describe.cpp - see describe.h.
#include "describe.h"

std::string describeData(const Data &value)
{
    auto text = [&](const char *prefix) {
        return std::string(prefix) + (value.value.text != nullptr ? value.value.text : "(null)");
    };
    switch (value.type) {
    case VL_DATA_NONE:
        return "none";
    case VL_DATA_LITERAL:
        return text("lit:");
    case VL_DATA_INTEGER:
        return "int:" + std::to_string(value.value.integer);
    case VL_DATA_RESOURCE:
        return text("res:");
    case VL_DATA_VARIABLE:
        return text("var:");
    case VL_DATA_NULL:
        return "null";
    default:
        return "type:" + std::to_string(value.type);
    }
}

std::string describeRow(int count, const Data *columns)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i != 0)
            out += " | ";
        out += describeData(columns[i]);
    }
    return out;
}

std::string describeRows(const RdfdbResultRow *rows)
{
    std::string out;
    for (; rows != nullptr; rows = rows->next)
        out += describeRow(rows->columnCount, rows->columns) + "\n";
    return out;
}

static std::string lastErrorText(int selector)
{
    const char *text = nullptr;
    if (VL_GetLastError(0, selector, &text) != VL_OK || text == nullptr)
        return "(unreadable)";
    return text;
}

std::string firstErrorText()
{
    return lastErrorText(VL_ERRTEXT_FIRST);
}

std::string secondErrorText()
{
    return lastErrorText(VL_ERRTEXT_SECOND);
}
