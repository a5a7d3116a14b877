// The 64-bit tick count: how a 32-bit reading that wraps every 49.7 days
// moves the count on, and on Windows that the count follows the system's.
#include "common/tick_count.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(TickCount, ReadingsMoveTheCountOnAcrossWrapsAndNeverBack)
{
    struct Case {
        const char *what;
        uint64_t last;
        uint32_t reading;
        uint64_t next;
    } cases[] = {
        {"a later reading", 1000, 1500, 1500},
        {"the same reading", 0x300000100ull, 0x100, 0x300000100ull},
        {"a reading after the wrap", 0x1FFFFFF00ull, 0x10, 0x200000010ull},
        {"the largest step", 5, 0x80000004u, 0x80000004ull},
        {"a reading taken before the last was stored", 0x100000100ull, 0x50, 0x100000100ull},
        {"a reading taken just before a wrap the last has seen", 0x200000010ull, 0xFFFFFF00u, 0x200000010ull},
    };
    for (const Case &c : cases)
        EXPECT_EQ(advanceTickCount(c.last, c.reading), c.next) << c.what;
}

#ifdef _WIN32
TEST(TickCount, FollowsTheSystemsCount)
{
    ULONGLONG before = GetTickCount64();
    ULONGLONG ours = vesmerTickCount64();
    ULONGLONG after = GetTickCount64();
    EXPECT_GE(ours, before);
    EXPECT_LE(ours, after);
    EXPECT_LE(ours, vesmerTickCount64());
}
#endif

} // namespace
