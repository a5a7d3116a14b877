// value_cache.cpp - an open-addressing hash table of file names and values.
#include "value_cache.h"

#include "column_text.h"
#include "value_list.h"
#include "common/memory.h"
#include "slim_lock.h"

#include <string.h>
#include <wchar.h>

namespace {

// A power of two; the table is emptied when three quarters are in use.
const size_t SLOT_COUNT = 8192;
const size_t MOST_ENTRIES = SLOT_COUNT / 4 * 3;

struct CacheEntry {
    wchar_t *name; // null: free slot
    FileValues values;
    ULONGLONG storedAt;
    bool forgotten; // kept for the probe sequence, never answered
};

SlimLock cacheLock = SLIM_LOCK_INIT;
CacheEntry *slots = nullptr; // allocated at the first store
size_t entryCount = 0;

size_t hashName(const wchar_t *name)
{
    // FNV-1a over the UTF-16 units.
    size_t hash = 2166136261u;
    for (; *name != L'\0'; ++name) {
        hash ^= static_cast<size_t>(*name);
        hash *= 16777619u;
    }
    return hash;
}

bool copyValues(const FileValues &source, FileValues *copy)
{
    for (int i = 0; i < VESMER_PROPERTY_COUNT; ++i) {
        copy->texts[i] = copyValueList(source.texts[i]);
        if (source.texts[i] != nullptr && copy->texts[i] == nullptr) {
            releaseFileValues(copy);
            return false;
        }
    }
    return true;
}

// The slot holding `name`, or the free slot where it would go.
CacheEntry *findSlot(const wchar_t *name)
{
    size_t index = hashName(name) & (SLOT_COUNT - 1);
    while (slots[index].name != nullptr && wcscmp(slots[index].name, name) != 0)
        index = (index + 1) & (SLOT_COUNT - 1);
    return &slots[index];
}

void releaseEntries()
{
    if (slots == nullptr)
        return;
    for (size_t i = 0; i < SLOT_COUNT; ++i) {
        if (slots[i].name != nullptr) {
            memFree(slots[i].name);
            releaseFileValues(&slots[i].values);
            slots[i].name = nullptr;
        }
    }
    entryCount = 0;
}

} // namespace

void releaseFileValues(FileValues *values)
{
    for (wchar_t *&text : values->texts) {
        memFree(text);
        text = nullptr;
    }
}

bool lookUpCachedValues(const wchar_t *name, ULONGLONG now, DWORD maxAgeMilliseconds, FileValues *values)
{
    *values = FileValues{};
    bool found = false;
    lockShared(&cacheLock);
    if (slots != nullptr) {
        const CacheEntry *entry = findSlot(name);
        if (entry->name != nullptr && !entry->forgotten && now - entry->storedAt < maxAgeMilliseconds)
            found = copyValues(entry->values, values);
    }
    unlockShared(&cacheLock);
    return found;
}

void storeCachedValues(const wchar_t *name, const FileValues &values, ULONGLONG now)
{
    FileValues copy = {};
    wchar_t *nameCopy = copyWideText(name);
    if (nameCopy == nullptr || !copyValues(values, &copy)) {
        memFree(nameCopy);
        return;
    }
    lockExclusive(&cacheLock);
    if (slots == nullptr) {
        slots = static_cast<CacheEntry *>(memAlloc(SLOT_COUNT * sizeof(CacheEntry)));
        if (slots != nullptr)
            memset(slots, 0, SLOT_COUNT * sizeof(CacheEntry));
    }
    if (slots != nullptr) {
        if (entryCount >= MOST_ENTRIES)
            releaseEntries();
        CacheEntry *entry = findSlot(nameCopy);
        if (entry->name != nullptr) {
            memFree(entry->name);
            releaseFileValues(&entry->values);
        } else {
            ++entryCount;
        }
        *entry = CacheEntry{nameCopy, copy, now, false};
        nameCopy = nullptr;
        copy = FileValues{};
    }
    unlockExclusive(&cacheLock);
    memFree(nameCopy);
    releaseFileValues(&copy);
}

void forgetCachedValues(const wchar_t *name)
{
    lockExclusive(&cacheLock);
    if (slots != nullptr) {
        CacheEntry *entry = findSlot(name);
        if (entry->name != nullptr) {
            releaseFileValues(&entry->values);
            entry->forgotten = true;
        }
    }
    unlockExclusive(&cacheLock);
}

void clearValueCache()
{
    lockExclusive(&cacheLock);
    releaseEntries();
    memFree(slots);
    slots = nullptr;
    unlockExclusive(&cacheLock);
}
