// data.cpp - release functions for Data values and library blocks.
#include "vesmerlib.h"

#include "data_values.h"
#include "memory.h"

extern "C" void VL_CALL VL_DestroyDataArrayMembers(Data *array, int count)
{
    if (array == nullptr)
        return;
    for (int i = 0; i < count; ++i)
        releaseDataValue(array[i]);
}

extern "C" void VL_CALL VL_DestroyDataArray(Data *array, int count)
{
    if (array == nullptr)
        return;
    VL_DestroyDataArrayMembers(array, count);
    memFree(array);
}

extern "C" void VL_CALL VL_Free(void *block)
{
    memFree(block);
}

extern "C" int VL_CALL VL_GetTotalAllocSize(void)
{
    return -1;
}
