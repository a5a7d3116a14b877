// data_values.h - helpers over single Data values used across the library.
#ifndef VESMER_COMMON_DATA_VALUES_H
#define VESMER_COMMON_DATA_VALUES_H

#include "vesmerlib.h"

// True for the types whose value is an owned text (literal, resource, variable).
bool dataOwnsText(const Data &value);
// Frees the text a value owns, if any; the value itself is left as it is.
void releaseDataValue(Data &value);

#endif
