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
#include "memory_poisoning.h"
#include "thread_block_cache.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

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

// The thread's cache if it has one already; the fast paths below read
// nothing else, and leave claiming one to the slow paths.
static BlockCache *existingThreadCache()
{
    void *slot = readThreadSlot();
    return reinterpret_cast<uintptr_t>(slot) > THREAD_ENDED ? static_cast<BlockCache *>(slot) : nullptr;
}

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

// A block of `size` bytes from the thread's cache or else from the heap.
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

// Keeps a small block in the thread's cache, claiming the cache first if
// the thread has none yet; to the heap when that fails or the list is full.
__attribute__((noinline)) static void giveBlockSlowly(BlockHeader *header)
{
    BlockCache *cache = header->sizeClass != NO_SIZE_CLASS ? threadBlockCache() : nullptr;
    if (cache != nullptr && cacheBlock(cache, header)) {
        poisonBlock(blockAfter(header), classCapacity(header->sizeClass));
        return;
    }
    freeBlockToHeap(header);
}

// Gives a block back: to the thread's cache when it has room for its
// class, otherwise to the heap.
static void giveBlock(void *block)
{
    BlockHeader *header = headerBefore(block);
    BlockCache *cache = existingThreadCache();
    if (cache != nullptr && header->sizeClass != NO_SIZE_CLASS && cacheBlock(cache, header)) {
        poisonBlock(block, classCapacity(header->sizeClass));
        return;
    }
    giveBlockSlowly(header);
}

void *memAlloc(size_t size)
{
    if (injectedFailure())
        return nullptr;
    void *block = takeBlock(size);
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
    void *moved = takeBlock(newSize);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, header->size);
    giveBlock(block);
    return moved;
}

void memFree(void *block)
{
    if (block == nullptr)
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
