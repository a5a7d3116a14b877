// memory.cpp - allocation wrappers; in test builds (VESMER_ALLOCATION_HOOKS)
// with fault injection and a live-block count.
#include "memory.h"

#include <stdlib.h>

#ifdef VESMER_ALLOCATION_HOOKS
#include <atomic>

namespace {

// Atomics: Colvane may allocate from several apartment threads at once, and
// the counters must stay exact for the leak checks of the tests.
std::atomic<long> allocationCount{0};
std::atomic<long> failAt{0};
std::atomic<long> liveBlocks{0};

bool injectedFailure()
{
    long n = ++allocationCount;
    long target = failAt.load(std::memory_order_relaxed);
    if (target != 0 && n == target) {
        failAt.store(0, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void countBlock(long change)
{
    liveBlocks.fetch_add(change, std::memory_order_relaxed);
}

} // namespace

void memSetFailAt(long n)
{
    failAt.store(n <= 0 ? 0 : allocationCount.load() + n, std::memory_order_relaxed);
}

bool memFailurePending(void)
{
    return failAt.load(std::memory_order_relaxed) != 0;
}

long memLiveBlocks(void)
{
    return liveBlocks.load();
}
#else
// What ships pays nothing for the test hooks.
static bool injectedFailure()
{
    return false;
}

static void countBlock(long)
{
}
#endif

void *memAlloc(size_t size)
{
    if (injectedFailure())
        return nullptr;
    // malloc(0) may return null; keep every successful allocation non-null.
    void *block = malloc(size == 0 ? 1 : size);
    if (block != nullptr)
        countBlock(1);
    return block;
}

void *memRealloc(void *block, size_t newSize)
{
    if (block == nullptr)
        return memAlloc(newSize);
    if (injectedFailure())
        return nullptr;
    return realloc(block, newSize == 0 ? 1 : newSize);
}

void memFree(void *block)
{
    if (block == nullptr)
        return;
    countBlock(-1);
    free(block);
}

void wipeMemory(void *block, size_t size)
{
    // Writes through a volatile pointer are observable side effects, so the
    // compiler keeps them even right before the block is freed.
    volatile unsigned char *p = static_cast<volatile unsigned char *>(block);
    while (size-- > 0)
        *p++ = 0;
}
