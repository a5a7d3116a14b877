// Data release functions and the allocation wrappers' fault injection.
#include "vesmerlib.h"

#include "common/memory.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

TEST(DataRelease, FreesOnlyTheTextsOfTextTypes)
{
    long before = memLiveBlocks();
    Data values[] = {
        {VL_DATA_NONE, {duplicateString("taken over elsewhere")}},
        {VL_DATA_LITERAL, {duplicateString("l")}},
        {VL_DATA_INTEGER, {nullptr}},
        {VL_DATA_RESOURCE, {duplicateString("r")}},
        {VL_DATA_VARIABLE, {duplicateString("v")}},
        {VL_DATA_NULL, {nullptr}},
        {VL_DATA_LITERAL, {nullptr}},
    };
    values[2].value.integer = 42;
    char *takenOver = values[0].value.text;
    VL_DestroyDataArrayMembers(values, 7);
    EXPECT_EQ(memLiveBlocks(), before + 1); // only the taken-over text is left
    EXPECT_EQ(values[2].value.integer, 42);
    EXPECT_EQ(values[1].type, VL_DATA_LITERAL); // elements are left as they are
    VL_Free(takenOver);
    EXPECT_EQ(memLiveBlocks(), before);

    VL_DestroyDataArrayMembers(nullptr, 3);
    VL_DestroyDataArray(nullptr, 3);
    VL_Free(nullptr);
    Data *array = static_cast<Data *>(memAlloc(2 * sizeof(Data)));
    array[0] = {VL_DATA_RESOURCE, {duplicateString("x")}};
    array[1] = {VL_DATA_INTEGER, {nullptr}};
    VL_DestroyDataArray(array, 2);
    EXPECT_EQ(memLiveBlocks(), before);
    EXPECT_EQ(VL_GetTotalAllocSize(), -1);
}

TEST(FaultInjection, FailsExactlyTheNthAllocation)
{
    long before = memLiveBlocks();
    memSetFailAt(2);
    void *first = memAlloc(8);
    void *second = memAlloc(8);
    void *third = memAlloc(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    memSetFailAt(1);
    EXPECT_EQ(memRealloc(third, 64), nullptr); // a failed resize keeps the block
    third = memRealloc(third, 64);
    EXPECT_NE(third, nullptr);
    memFree(first);
    memFree(third);
    EXPECT_EQ(memLiveBlocks(), before);
    memSetFailAt(1);
    memSetFailAt(0); // 0 turns it off
    char *copy = duplicateString("x");
    EXPECT_NE(copy, nullptr);
    memFree(copy);
    EXPECT_EQ(memLiveBlocks(), before);
}

} // namespace
