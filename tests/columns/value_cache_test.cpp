// value_cache_test.cpp - the property handler's per-process cache of values.
#include "common/memory.h"
#include "value_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <wchar.h>

namespace {

wchar_t *heapText(const wchar_t *text)
{
    size_t size = (wcslen(text) + 1) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(memAlloc(size));
    memcpy(copy, text, size);
    return copy;
}

struct ClearedCache {
    ClearedCache()
    {
        clearValueCache();
    }
    ~ClearedCache()
    {
        clearValueCache();
    }
};

TEST(ValueCache, AnswersWhileYoungAndOnlyForTheSameName)
{
    ClearedCache cache;
    FileValues stored = {{heapText(L"Harbour Lights"), nullptr}};
    storeCachedValues(L"Song {LUID1}.mp3", stored, 1000);
    releaseFileValues(&stored);

    struct Case {
        const wchar_t *name;
        ULONGLONG now;
        bool found;
    } cases[] = {
        {L"Song {LUID1}.mp3", 1000, true},  {L"Song {LUID1}.mp3", 1499, true},
        {L"Song {LUID1}.mp3", 1500, false}, // as old as the limit
        {L"song {LUID1}.mp3", 1000, false}, // names compare exactly
        {L"Song {LUID1}.mp", 1000, false},
    };
    for (const Case &c : cases) {
        FileValues values;
        EXPECT_EQ(lookUpCachedValues(c.name, c.now, 500, &values), c.found) << c.now;
        if (c.found) {
            EXPECT_STREQ(values.texts[0], L"Harbour Lights");
            EXPECT_EQ(values.texts[1], nullptr) << "no value stays no value";
        }
        releaseFileValues(&values);
    }
}

TEST(ValueCache, ANewerEntryReplacesTheOlderAndAFullTableStartsAgain)
{
    ClearedCache cache;
    FileValues first = {{heapText(L"First"), nullptr}};
    FileValues second = {{heapText(L"Second"), heapText(L"Author")}};
    storeCachedValues(L"a.mp3", first, 10);
    storeCachedValues(L"a.mp3", second, 20);
    FileValues values;
    ASSERT_TRUE(lookUpCachedValues(L"a.mp3", 20, 100, &values));
    EXPECT_STREQ(values.texts[0], L"Second");
    EXPECT_STREQ(values.texts[1], L"Author");
    releaseFileValues(&values);
    // Far more names than the table holds: each one stored is still found
    // right after, and emptying the table releases every block.
    long blocks = memLiveBlocks();
    for (int i = 0; i < 10000; ++i) {
        std::wstring name = L"file " + std::to_wstring(i);
        storeCachedValues(name.c_str(), first, 30);
        ASSERT_TRUE(lookUpCachedValues(name.c_str(), 30, 100, &values)) << i;
        releaseFileValues(&values);
    }
    clearValueCache();
    EXPECT_LT(memLiveBlocks(), blocks);
    releaseFileValues(&first);
    releaseFileValues(&second);
}

} // namespace
