// slim_lock_test.cpp - Colvane's reader/writer lock, as later Windows have
// it (the system's slim lock) and as Windows XP has it (one word that a
// waiting thread yields on): writers exclude each other and the readers.
#include "slim_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const int WRITERS = 3;
const int READERS = 3;
const int ROUNDS = 20000;

struct LockCase {
    const char *what;
    void (*lockWriter)(SlimLock *);
    void (*unlockWriter)(SlimLock *);
    void (*lockReader)(SlimLock *);
    void (*unlockReader)(SlimLock *);
};

// Two counters that writers step together: a reader that finds them apart,
// or a total short of every step, saw the lock fail.
TEST(SlimLock, WritersExcludeEachOtherAndTheReaders)
{
    const LockCase cases[] = {
        {"the system's slim lock", lockExclusive, unlockExclusive, lockShared, unlockShared},
        {"the lock without the system's", lockWithoutSystemLocks, unlockWithoutSystemLocks,
         lockWithoutSystemLocks, unlockWithoutSystemLocks},
    };
    for (const LockCase &c : cases) {
        SlimLock lock = SLIM_LOCK_INIT;
        long first = 0;
        long second = 0;
        std::atomic<int> torn{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < WRITERS; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < ROUNDS; ++i) {
                    c.lockWriter(&lock);
                    long seen = first;
                    first = seen + 1;
                    second = second + 1;
                    c.unlockWriter(&lock);
                }
            });
        for (int t = 0; t < READERS; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < ROUNDS; ++i) {
                    c.lockReader(&lock);
                    if (first != second)
                        ++torn;
                    c.unlockReader(&lock);
                }
            });
        for (std::thread &thread : threads)
            thread.join();
        EXPECT_EQ(first, static_cast<long>(WRITERS) * ROUNDS) << c.what;
        EXPECT_EQ(second, first) << c.what;
        EXPECT_EQ(torn.load(), 0) << c.what;
        EXPECT_EQ(lock.word, nullptr) << c.what << ": left held";
    }
}

} // namespace
