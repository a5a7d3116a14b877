// The small-block cache behind memAlloc and memFree: reuse by size class,
// the bound of a free list, fault injection and live-block counts with
// cached blocks, blocks freed on other threads, and a thread's cache given
// back when the thread ends; the same for the inline paths.
#include "common/block_cache.h"
#include "common/memory.h"
#include "common/memory_inline.h"

#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Runs `work` on a thread of its own and waits for the thread to end.
template <typename Work> void onNewThread(Work work)
{
    std::thread thread(work);
    thread.join();
}

TEST(BlockCache, FreedBlockServesTheNextAllocationOfItsSizeClass)
{
    void *block = memAlloc(20);
    ASSERT_NE(block, nullptr);
    memFree(block);
    void *sameClass = memAlloc(32);
    EXPECT_EQ(sameClass, block);
    memFree(sameClass);

    void *otherClass = memAlloc(33);
    EXPECT_NE(otherClass, block);
    void *again = memAlloc(17);
    EXPECT_EQ(again, block);
    memFree(again);
    memFree(otherClass);
}

TEST(BlockCache, OnlyBlocksUpToTheLargestClassAreKept)
{
    struct Case {
        size_t size;
        bool cached;
    };
    const Case cases[] = {{0, true},   {1, true},    {16, true},   {100, true},
                          {256, true}, {257, false}, {5000, false}};
    for (const Case &c : cases) {
        void *block = memAlloc(c.size);
        ASSERT_NE(block, nullptr) << c.size;
        long before = memCachedBlocks();
        memFree(block);
        EXPECT_EQ(memCachedBlocks() - before, c.cached ? 1 : 0) << c.size;
    }
}

TEST(BlockCache, EveryBlockHoldsItsBytesThroughResizes)
{
    // Growing and shrinking within a class, across classes, into and out
    // of the blocks too big for the cache. Every byte asked for is written,
    // so an overrun shows under ASan.
    struct Case {
        size_t from;
        size_t to;
    };
    const Case cases[] = {{1, 16},     {16, 17},   {20, 10},     {31, 250}, {200, 256}, {256, 257},
                          {100, 4000}, {4000, 64}, {3000, 9000}, {0, 1},    {64, 0}};
    long live = memLiveBlocks();
    for (const Case &c : cases) {
        unsigned char *block = static_cast<unsigned char *>(memAlloc(c.from));
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < c.from; ++i)
            block[i] = static_cast<unsigned char>(i * 7 + 1);
        unsigned char *resized = static_cast<unsigned char *>(memRealloc(block, c.to));
        ASSERT_NE(resized, nullptr) << c.from << " -> " << c.to;
        size_t kept = c.from < c.to ? c.from : c.to;
        for (size_t i = 0; i < kept; ++i)
            ASSERT_EQ(resized[i], static_cast<unsigned char>(i * 7 + 1))
                << c.from << " -> " << c.to << " at " << i;
        memset(resized, 0xAB, c.to);
        memFree(resized);
    }
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(BlockCache, FaultInjectionFailsTheNthAllocationCachedOrNot)
{
    // Six allocations of every kind; each in turn is made to fail, on a new
    // thread so that the cache starts empty. Nothing else fails, and a
    // failed resize keeps its block.
    for (long n = 0; n <= 6; ++n) {
        onNewThread([n] {
            long live = memLiveBlocks();
            void *spares[] = {memAlloc(24), memAlloc(30)};
            void *inPlace = memAlloc(40);
            void *moving = memAlloc(40);
            memFree(spares[0]);
            memFree(spares[1]);
            memSetFailAt(n);
            void *made[] = {
                memAlloc(24),            // from the cache
                memAlloc(28),            // from the cache
                memAlloc(20),            // from the heap: the class's list is empty
                memAlloc(1000),          // too big for the cache
                memRealloc(inPlace, 60), // within its class
                memRealloc(moving, 100), // into the next class
            };
            memSetFailAt(0);
            for (long i = 0; i < 6; ++i)
                EXPECT_EQ(made[i] == nullptr, i + 1 == n) << "failing allocation " << n << ", made " << i;
            if (made[4] == nullptr)
                made[4] = inPlace;
            if (made[5] == nullptr)
                made[5] = moving;
            for (void *block : made)
                memFree(block);
            EXPECT_EQ(memLiveBlocks(), live) << n;
        });
    }
}

TEST(BlockCache, FailedAllocationLeavesTheCachedBlockForTheNext)
{
    void *block = memAlloc(10);
    memFree(block);
    long cached = memCachedBlocks();
    long live = memLiveBlocks();
    memSetFailAt(1);
    EXPECT_EQ(memAlloc(10), nullptr);
    EXPECT_EQ(memCachedBlocks(), cached);
    EXPECT_EQ(memLiveBlocks(), live);
    void *next = memAlloc(10);
    EXPECT_EQ(next, block);
    EXPECT_EQ(memLiveBlocks(), live + 1);
    memFree(next);
}

TEST(BlockCache, LiveBlocksCountWhatIsHandedOutNotWhatIsCached)
{
    long live = memLiveBlocks();
    std::vector<void *> blocks;
    for (size_t size = 1; size <= 300; size += 13)
        blocks.push_back(memAlloc(size));
    EXPECT_EQ(memLiveBlocks(), live + static_cast<long>(blocks.size()));
    for (void *block : blocks)
        memFree(block);
    EXPECT_EQ(memLiveBlocks(), live);
    for (void *&block : blocks)
        block = memAlloc(40); // from the cache as far as it goes
    EXPECT_EQ(memLiveBlocks(), live + static_cast<long>(blocks.size()));
    for (void *block : blocks)
        memFree(block);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(BlockCache, FreeListOfAClassIsBounded)
{
    onNewThread([] {
        long before = memCachedBlocks();
        std::vector<void *> blocks;
        for (unsigned i = 0; i < 3 * CACHED_BLOCKS_PER_CLASS; ++i)
            blocks.push_back(memAlloc(48));
        for (void *block : blocks)
            memFree(block);
        EXPECT_EQ(memCachedBlocks() - before, static_cast<long>(CACHED_BLOCKS_PER_CLASS));
    });
}

TEST(BlockCache, EndingThreadGivesItsCachedBlocksBack)
{
    long cached = memCachedBlocks();
    long live = memLiveBlocks();
    onNewThread([] {
        long before = memCachedBlocks();
        void *blocks[] = {memAlloc(8), memAlloc(30), memAlloc(60), memAlloc(120), memAlloc(250)};
        for (void *block : blocks)
            memFree(block);
        EXPECT_EQ(memCachedBlocks() - before, 5);
    });
    EXPECT_EQ(memCachedBlocks(), cached);
    EXPECT_EQ(memLiveBlocks(), live);
}

// A thread_local made before the thread's first allocation is destroyed
// after the cache was given back; what it frees then goes to the heap.
struct FreedAtThreadEnd {
    void *block = nullptr;
    ~FreedAtThreadEnd()
    {
        memFree(block);
    }
};
thread_local FreedAtThreadEnd freedAtThreadEnd;

TEST(BlockCache, BlockFreedAfterTheThreadsCacheWasGivenBackGoesToTheHeap)
{
    long cached = memCachedBlocks();
    long live = memLiveBlocks();
    onNewThread([] {
        freedAtThreadEnd.block = nullptr; // made first, destroyed last
        void *warm = memAlloc(20);
        memFree(warm);
        freedAtThreadEnd.block = memAlloc(20);
        ASSERT_NE(freedAtThreadEnd.block, nullptr);
    });
    EXPECT_EQ(memCachedBlocks(), cached);
    EXPECT_EQ(memLiveBlocks(), live);
}

TEST(BlockCache, BlocksMayBeFreedOnAnotherThread)
{
    long cached = memCachedBlocks();
    long live = memLiveBlocks();
    std::vector<char *> made;
    onNewThread([&made] {
        for (size_t size = 1; size <= 400; size += 7) {
            char *block = static_cast<char *>(memAlloc(size));
            memset(block, 'x', size);
            made.push_back(block);
        }
    });
    // Freed here, after the thread that made them has ended.
    for (size_t i = 0; i < made.size() / 2; ++i)
        memFree(made[i]);
    onNewThread([&made] {
        for (size_t i = made.size() / 2; i < made.size(); ++i)
            memFree(made[i]);
    });
    EXPECT_EQ(memLiveBlocks(), live);
    // What this thread cached is still here; the other thread's went with it.
    EXPECT_LE(memCachedBlocks() - cached, static_cast<long>(SIZE_CLASS_COUNT * CACHED_BLOCKS_PER_CLASS));
}

TEST(BlockCache, ThreadsPassingBlocksToEachOtherKeepTheCountsExact)
{
    // Each thread frees the block the previous one left in a shared place,
    // so nearly every block is freed by another thread than made it.
    const int THREADS = 4;
    const int ROUNDS = 20000;
    long cached = memCachedBlocks();
    long live = memLiveBlocks();
    std::atomic<char *> handOver{nullptr};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&handOver, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                size_t size = static_cast<size_t>((i * 37 + t) % 300 + 1);
                char *block = static_cast<char *>(memAlloc(size));
                ASSERT_NE(block, nullptr);
                block[0] = static_cast<char>(t);
                block[size - 1] = static_cast<char>(t);
                memFree(handOver.exchange(block));
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    memFree(handOver.load());
    EXPECT_EQ(memLiveBlocks(), live);
    EXPECT_LE(memCachedBlocks() - cached, static_cast<long>(SIZE_CLASS_COUNT * CACHED_BLOCKS_PER_CLASS));
}

TEST(BlockCache, InlinePathsServeEachSizeClassToItsEdges)
{
    // A block freed inline serves the next inline allocation of its class
    // and no other; sizes on both sides of every class edge.
    struct Case {
        size_t freed;
        size_t asked;
        bool reused;
    };
    const Case cases[] = {{1, 16, true},     {16, 1, true},    {16, 17, false},  {17, 32, true},
                          {32, 33, false},   {33, 64, true},   {64, 65, false},  {65, 128, true},
                          {128, 129, false}, {129, 256, true}, {256, 129, true}, {256, 257, false},
                          {0, 1, true}};
    onNewThread([&cases] {
        memFree(memAlloc(1)); // the thread's cache exists from here on
        long live = memLiveBlocks();
        for (const Case &c : cases) {
            char *freed = static_cast<char *>(memAllocInline(c.freed));
            ASSERT_NE(freed, nullptr) << c.freed;
            memset(freed, 'f', c.freed);
            memFreeInline(freed);
            char *asked = static_cast<char *>(memAllocInline(c.asked));
            ASSERT_NE(asked, nullptr) << c.asked;
            memset(asked, 'a', c.asked); // every byte asked for is there (ASan)
            EXPECT_EQ(asked == freed, c.reused) << c.freed << " then " << c.asked;
            EXPECT_EQ(memLiveBlocks(), live + 1) << c.freed << " then " << c.asked;
            memFreeInline(asked);
            EXPECT_EQ(memLiveBlocks(), live) << c.freed << " then " << c.asked;
        }
    });
}

TEST(BlockCache, InlineAllocationsMeetFaultInjectionToo)
{
    // With a cached block at hand, the inline path still leaves a watched
    // allocation to the fault injection, and only that one fails.
    void *block = memAllocInline(10);
    memFreeInline(block);
    long live = memLiveBlocks();
    for (long n = 1; n <= 3; ++n) {
        memSetFailAt(n);
        void *made[] = {memAllocInline(10), memAllocInline(10), memAllocInline(300)};
        memSetFailAt(0);
        for (long i = 0; i < 3; ++i) {
            EXPECT_EQ(made[i] == nullptr, i + 1 == n) << "failing allocation " << n << ", made " << i;
            memFreeInline(made[i]);
        }
        EXPECT_EQ(memLiveBlocks(), live) << n;
    }
}

TEST(BlockCache, BlocksPassBetweenTheInlineAndTheCalledPathsOnAnyThread)
{
    // Made by one path on one thread, freed by the other path on another;
    // the counts stay exact and every byte is kept.
    typedef void *(*Allocate)(size_t);
    typedef void (*Release)(void *);
    struct Case {
        const char *name;
        Allocate allocate;
        Release release;
    };
    const Case cases[] = {{"inline, then called", memAllocInline, memFree},
                          {"called, then inline", memAlloc, memFreeInline},
                          {"inline, then inline", memAllocInline, memFreeInline}};
    for (const Case &c : cases) {
        long cached = memCachedBlocks();
        long live = memLiveBlocks();
        std::vector<char *> made;
        onNewThread([&made, &c] {
            for (size_t size = 1; size <= 300; size += 5) {
                char *block = static_cast<char *>(c.allocate(size));
                ASSERT_NE(block, nullptr);
                memset(block, static_cast<int>(size), size);
                made.push_back(block);
            }
        });
        onNewThread([&made, &c] {
            size_t size = 1;
            for (char *block : made) {
                EXPECT_EQ(block[size - 1], static_cast<char>(size)) << c.name << " " << size;
                c.release(block);
                size += 5;
            }
        });
        EXPECT_EQ(memLiveBlocks(), live) << c.name;
        EXPECT_EQ(memCachedBlocks(), cached) << c.name; // both threads gave theirs back
    }
}

#if defined(__SANITIZE_ADDRESS__)
TEST(BlockCacheDeathTest, AddressSanitizerSeesCachedBlocks)
{
    // A cached block is poisoned, and so is a block's room beyond the size
    // asked for, as they would be for blocks straight from the heap.
    EXPECT_DEATH(
        {
            volatile char *block = static_cast<char *>(memAlloc(20));
            memFree(const_cast<char *>(block));
            block[0] = 1;
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            volatile char *block = static_cast<char *>(memAlloc(20));
            block[24] = 1;
        },
        "use-after-poison");
}
#endif

} // namespace
