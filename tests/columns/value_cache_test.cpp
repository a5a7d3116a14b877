// value_cache_test.cpp - the property handler's per-process cache of values.
#include "common/memory.h"
#include "value_cache.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <wchar.h>

namespace {

// A list of values (value_list.h) in a block of memAlloc: each value with
// its NUL, then one more NUL.
wchar_t *heapList(std::initializer_list<const wchar_t *> values)
{
    std::wstring list;
    for (const wchar_t *value : values)
        list.append(value).push_back(L'\0');
    size_t size = (list.size() + 1) * sizeof(wchar_t);
    wchar_t *copy = static_cast<wchar_t *>(memAlloc(size));
    memcpy(copy, list.c_str(), size);
    return copy;
}

// The whole list, its values' NULs included, without the last NUL.
std::wstring wholeList(const wchar_t *list)
{
    const wchar_t *end = list;
    while (*end != L'\0')
        end += wcslen(end) + 1;
    return std::wstring(list, end);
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
    FileValues stored = {{heapList({L"Harbour Lights"}), nullptr}};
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
    FileValues first = {{heapList({L"First"}), nullptr}};
    FileValues second = {{heapList({L"Second"}), heapList({L"Author", L"Co-author"})}};
    storeCachedValues(L"a.mp3", first, 10);
    storeCachedValues(L"a.mp3", second, 20);
    FileValues values;
    ASSERT_TRUE(lookUpCachedValues(L"a.mp3", 20, 100, &values));
    EXPECT_STREQ(values.texts[0], L"Second");
    EXPECT_EQ(wholeList(values.texts[1]), std::wstring(L"Author\0Co-author\0", 17)) << "every value kept";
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
