// block_cache.h - free lists of small blocks, one record per thread.
//
// memFree puts a small block on the free list of its size class in the
// calling thread's record and memAlloc takes it from there again, so a
// reply read row by row reuses the same few blocks instead of asking the
// heap twice per row. A record belongs to one thread at a time, so its
// lists take no lock; records are kept in a list of their own (pushed,
// never unlinked while the module is loaded) so that a thread that ends
// hands its record to the next thread, and unloading the module can free
// every record of every thread.
#ifndef VESMER_COMMON_BLOCK_CACHE_H
#define VESMER_COMMON_BLOCK_CACHE_H

#include <atomic>
#include <stddef.h>
#include <stdint.h>

// What precedes every block memAlloc hands out. HEADER_SIZE keeps the
// block after it as aligned as malloc's own blocks.
struct BlockHeader {
    uint32_t sizeClass; // NO_SIZE_CLASS for a block too big for the cache
    uint32_t size;      // the size asked for (small blocks only)
    BlockHeader *next;  // while cached: the next free block of its class
};
const size_t HEADER_SIZE = 16;
static_assert(sizeof(BlockHeader) <= HEADER_SIZE, "the header fits in front of the block");

inline void *blockAfter(BlockHeader *header)
{
    return reinterpret_cast<char *>(header) + HEADER_SIZE;
}

inline BlockHeader *headerBefore(void *block)
{
    return reinterpret_cast<BlockHeader *>(static_cast<char *>(block) - HEADER_SIZE);
}

// Size classes of 16, 32, 64, 128 and 256 bytes; larger blocks are never cached.
const uint32_t SIZE_CLASS_COUNT = 5;
const uint32_t NO_SIZE_CLASS = SIZE_CLASS_COUNT;
const size_t SMALLEST_CLASS_SIZE = 16;
const size_t LARGEST_CLASS_SIZE = SMALLEST_CLASS_SIZE << (SIZE_CLASS_COUNT - 1);
// A free list holds at most this many blocks; more go back to the heap.
// It bounds what one thread keeps to 32 * (496 + 5 * 16) bytes, 18 KiB.
const uint32_t CACHED_BLOCKS_PER_CLASS = 32;

inline uint32_t sizeClassOf(size_t size)
{
    if (size <= SMALLEST_CLASS_SIZE)
        return 0;
    if (size > LARGEST_CLASS_SIZE)
        return NO_SIZE_CLASS;
    // The class of n bytes is the bit width of n - 1, less that of 15.
    return static_cast<uint32_t>(32 - __builtin_clz(static_cast<unsigned>(size - 1)) - 4);
}

inline size_t classCapacity(uint32_t sizeClass)
{
    return SMALLEST_CLASS_SIZE << sizeClass;
}

struct BlockCache {
    BlockHeader *freeBlocks[SIZE_CLASS_COUNT];
    // One count more than classes: the one of NO_SIZE_CLASS stays at
    // CACHED_BLOCKS_PER_CLASS, so that a big block finds its list "full"
    // without a test of its own on the way to the heap.
    uint32_t freeCount[SIZE_CLASS_COUNT + 1];
    // Blocks handed out less blocks taken back by the threads that owned
    // the record, for the live-block count of the test build; a block freed
    // on another thread than made it counts there, so only the sum over
    // all records means anything. Written by the owner alone, with plain
    // loads and stores; relaxed atomics only so that the sum may be read
    // from another thread.
    std::atomic<long> handedOut;
    std::atomic<int> owned; // 1 while a thread uses the record
    BlockCache *nextRecord; // set once, before the record is published
};

inline void countHandedOut(BlockCache *cache, long change)
{
    cache->handedOut.store(cache->handedOut.load(std::memory_order_relaxed) + change,
                           std::memory_order_relaxed);
}

// A free block of `sizeClass`, or null when its list is empty.
inline BlockHeader *takeCachedBlock(BlockCache *cache, uint32_t sizeClass)
{
    BlockHeader *header = cache->freeBlocks[sizeClass];
    if (header == nullptr)
        return nullptr;
    cache->freeBlocks[sizeClass] = header->next;
    --cache->freeCount[sizeClass];
    return header;
}

// Keeps a block of its header's class; false when that list is full, as
// it always is for NO_SIZE_CLASS.
inline bool cacheBlock(BlockCache *cache, BlockHeader *header)
{
    uint32_t sizeClass = header->sizeClass;
    if (cache->freeCount[sizeClass] >= CACHED_BLOCKS_PER_CLASS)
        return false;
    header->next = cache->freeBlocks[sizeClass];
    cache->freeBlocks[sizeClass] = header;
    ++cache->freeCount[sizeClass];
    return true;
}

// A record no thread owns, now owned by the caller; a new one when all
// are taken; null when none could be allocated.
BlockCache *claimBlockCache(void);
// Gives every cached block back to the heap and the record up for another
// thread; called when its thread ends.
void returnBlockCache(BlockCache *cache);
// Frees every record with its blocks, owned or not. Only for a module
// being unloaded: no thread may use a record any more.
void freeAllBlockCaches(void);

// Hands the block behind `header` back to the heap, telling ASan first.
void freeBlockToHeap(BlockHeader *header);

#ifdef VESMER_ALLOCATION_HOOKS
// Sums over every record: the blocks on free lists, and handedOut. For the
// test hooks, read while no other thread allocates.
long sumCachedBlocks(void);
long sumHandedOutBlocks(void);
#endif

#endif
