// data_values.h - helpers over single Data values used across the library.
#ifndef VESMER_COMMON_DATA_VALUES_H
#define VESMER_COMMON_DATA_VALUES_H

#include "vesmerlib.h"

#include "memory_inline.h"

// True for the types whose value is an owned text (literal, resource, variable).
inline bool dataOwnsText(const Data &value)
{
    return value.type == VL_DATA_LITERAL || value.type == VL_DATA_RESOURCE || value.type == VL_DATA_VARIABLE;
}
// Frees the text a value owns, if any; the value itself is left as it is.
// Inline, its free too: every field of every row read goes through it.
inline void releaseDataValue(Data &value)
{
    if (dataOwnsText(value))
        memFreeInline(value.value.text);
}

#endif
