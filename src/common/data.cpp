// data.cpp - release functions for Data values and library blocks.
#include "vesmerlib.h"

#include "data_values.h"
#include "memory_inline.h"

extern "C" void VL_CALL VL_DestroyDataArrayMembers(Data *array, int count)
{
    if (array == nullptr)
        return;
    // The thread's record once for the whole array: a row's texts go back
    // to it without a call.
    // Without a record, memFreeTo releases through memFree.
    BlockCache *cache = existingThreadCache();
    for (int i = 0; i < count; ++i)
        if (dataOwnsText(array[i]))
            memFreeTo(cache, array[i].value.text);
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
