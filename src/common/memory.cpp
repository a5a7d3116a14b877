// memory.cpp - allocation wrappers; in test builds (VESMER_ALLOCATION_HOOKS)
// with fault injection and a live-block count.
//
// Every block carries a header (block_cache.h) with its size class, so that
// memFree can keep a small block in the calling thread's cache for the next
// memAlloc of its class. The test hooks count the blocks handed out, not
// what the heap holds: a block in a cache is free as far as they know, and
// a block taken from a cache is an allocation like any other, so
// memSetFailAt reaches it too.
#include "memory.h"

#include "block_cache.h"
#include "memory_inline.h"
#include "memory_poisoning.h"
#include "thread_block_cache.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

std::atomic<int> allocationsWatched{0};

#ifdef VESMER_ALLOCATION_HOOKS
namespace {

// Atomics: Colvane may allocate from several apartment threads at once, and
// the counters must stay exact for the leak checks of the tests. Only the
// allocations made while a failure is pending are counted: the others take
// the inline path, which never comes here.
std::atomic<long> allocationCount{0};
std::atomic<long> failAt{0};
// Blocks counted while their thread had no record (handedOut in the
// records holds the rest).
std::atomic<long> liveBlocksWithoutRecord{0};

bool injectedFailure()
{
    if (allocationsWatched.load(std::memory_order_relaxed) == 0)
        return false;
    long n = ++allocationCount;
    long target = failAt.load(std::memory_order_relaxed);
    if (target != 0 && n == target) {
        failAt.store(0, std::memory_order_relaxed);
        allocationsWatched.store(0, std::memory_order_relaxed);
        return true;
    }
    return false;
}

void countBlock(long change)
{
    BlockCache *cache = existingThreadCache();
    if (cache != nullptr)
        countHandedOut(cache, change);
    else
        liveBlocksWithoutRecord.fetch_add(change, std::memory_order_relaxed);
}

} // namespace

void memSetFailAt(long n)
{
    allocationsWatched.store(0, std::memory_order_relaxed);
    failAt.store(n <= 0 ? 0 : allocationCount.load() + n, std::memory_order_relaxed);
    allocationsWatched.store(n <= 0 ? 0 : 1, std::memory_order_relaxed);
}

bool memFailurePending(void)
{
    return failAt.load(std::memory_order_relaxed) != 0;
}

long memLiveBlocks(void)
{
    return liveBlocksWithoutRecord.load() + sumHandedOutBlocks();
}

long memCachedBlocks(void)
{
    return sumCachedBlocks();
}
#else
// What ships pays nothing for the test hooks but the inline paths' count
// in the thread's record.
static bool injectedFailure()
{
    return false;
}

static void countBlock(long)
{
}
#endif

// A block of `size` from the heap, its header filled in; null when the
// heap has none. A thread's first small block also claims its cache, so
// that the blocks it frees have somewhere to go.
__attribute__((noinline)) static void *takeHeapBlock(uint32_t sizeClass, size_t size)
{
    BlockHeader *header;
    if (sizeClass != NO_SIZE_CLASS) {
        threadBlockCache();
        header = static_cast<BlockHeader *>(malloc(HEADER_SIZE + classCapacity(sizeClass)));
        if (header == nullptr)
            return nullptr;
        header->sizeClass = sizeClass;
        header->size = static_cast<uint32_t>(size);
        void *block = blockAfter(header);
        poisonBlock(static_cast<char *>(block) + size, classCapacity(sizeClass) - size);
        return block;
    }
    if (size > SIZE_MAX - HEADER_SIZE)
        return nullptr;
    header = static_cast<BlockHeader *>(malloc(HEADER_SIZE + size));
    if (header == nullptr)
        return nullptr;
    header->sizeClass = NO_SIZE_CLASS;
    return blockAfter(header);
}

// A block of `size` bytes from the thread's cache or else from the heap,
// not yet counted.
static void *takeBlock(size_t size)
{
    uint32_t sizeClass = sizeClassOf(size);
    BlockCache *cache = existingThreadCache();
    if (sizeClass != NO_SIZE_CLASS && cache != nullptr) {
        BlockHeader *header = takeCachedBlock(cache, sizeClass);
        if (header != nullptr) {
            header->size = static_cast<uint32_t>(size);
            void *block = blockAfter(header);
            unpoisonBlock(block, size);
            poisonBlock(static_cast<char *>(block) + size, classCapacity(sizeClass) - size);
            return block;
        }
    }
    return takeHeapBlock(sizeClass, size);
}

// Gives a block back, not counted: to the thread's cache (claimed first if
// the thread has none yet) when it has room for its class, otherwise to
// the heap.
static void giveBlock(void *block)
{
    BlockHeader *header = headerBefore(block);
    BlockCache *cache = header->sizeClass != NO_SIZE_CLASS ? threadBlockCache() : nullptr;
    if (cache != nullptr && cacheBlock(cache, header)) {
        poisonBlock(block, classCapacity(header->sizeClass));
        return;
    }
    freeBlockToHeap(header);
}

void *memAlloc(size_t size)
{
    void *block = takeSmallBlockFrom(inlineAllocationCache(), size);
    if (block != nullptr)
        return block;
    if (injectedFailure())
        return nullptr;
    block = takeBlock(size);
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
    BlockHeader *header = headerBefore(block);
    if (header->sizeClass == NO_SIZE_CLASS) {
        if (newSize > SIZE_MAX - HEADER_SIZE)
            return nullptr;
        header = static_cast<BlockHeader *>(realloc(header, HEADER_SIZE + newSize));
        return header != nullptr ? blockAfter(header) : nullptr;
    }
    size_t capacity = classCapacity(header->sizeClass);
    if (newSize <= capacity) {
        header->size = static_cast<uint32_t>(newSize);
        unpoisonBlock(block, newSize);
        poisonBlock(static_cast<char *>(block) + newSize, capacity - newSize);
        return block;
    }
    // The move keeps the count as it is: one block handed out either way.
    void *moved = takeBlock(newSize);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, header->size);
    giveBlock(block);
    return moved;
}

void memFree(void *block)
{
    if (block == nullptr || cacheFreedBlockIn(existingThreadCache(), block))
        return;
    countBlock(-1);
    giveBlock(block);
}

void wipeMemory(void *block, size_t size)
{
    // Writes through a volatile pointer are observable side effects, so the
    // compiler keeps them even right before the block is freed.
    volatile unsigned char *p = static_cast<volatile unsigned char *>(block);
    while (size-- > 0)
        *p++ = 0;
}
