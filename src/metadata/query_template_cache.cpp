// query_template_cache.cpp - see query_template_cache.h.
#include "query_template_cache.h"

#include "common/byte_copy.h"
#include "common/memory.h"

#include <string.h>

const char TEMPLATE_DATABASE_MARK[] = "\0";
const char TEMPLATE_URI_MARK[] = "";

namespace {

// A grown block's size has these bits set: 255, 511, 767, ... bytes.
const size_t FILLED_BLOCK_GRAIN = 0xFF;

enum HoleKind : uint32_t {
    HOLE_DATABASE = 0,
    HOLE_URI = 1
};

struct TemplateHole {
    uint32_t offset; // in the stored text: where the hole's input stands, or would
    uint32_t kind;   // HoleKind
};

} // namespace

struct QueryTemplate {
    size_t blockSize; // so that a template replacing this one may take its block
    size_t keyLength;
    size_t textLength;  // the stored text, the inputs standing in it included
    size_t fixedLength; // the same without them
    uint32_t holeCount;
    uint32_t holesOfKind[2];
    // Bytes of the input of each kind standing in the stored text at each of
    // its holes: none in a template made from marks, the query's own inputs
    // in one made from a finished query.
    uint32_t standingLength[2];
};

namespace {

TemplateHole *holesOf(const QueryTemplate *entry)
{
    return reinterpret_cast<TemplateHole *>(const_cast<QueryTemplate *>(entry) + 1);
}

char *keyOf(const QueryTemplate *entry)
{
    return reinterpret_cast<char *>(holesOf(entry) + entry->holeCount);
}

char *textOf(const QueryTemplate *entry)
{
    return keyOf(entry) + entry->keyLength;
}

// A key's length and its first and last eight bytes (fewer of a shorter
// key), folded into one word; equal keys have equal fingerprints.
uint64_t fingerprintOf(const char *key, size_t length)
{
    uint64_t head = 0;
    uint64_t tail = 0;
    if (length >= sizeof head) {
        memcpy(&head, key, sizeof head);
        memcpy(&tail, key + length - sizeof tail, sizeof tail);
    } else if (length != 0) {
        memcpy(&head, key, length);
    }
    return head ^ (tail * 0x9E3779B97F4A7C15u) ^ (static_cast<uint64_t>(length) << 56);
}

// The bucket of a fingerprint: its bits mixed into the top eight.
size_t bucketOf(uint64_t fingerprint)
{
    return static_cast<size_t>((fingerprint * 0x9E3779B97F4A7C15u) >> 56);
}

const char *findNul(const char *begin, const char *end)
{
    const void *hit = memchr(begin, 0, static_cast<size_t>(end - begin));
    return hit != nullptr ? static_cast<const char *>(hit) : end;
}

// Marks whose places the first reading of a marked text keeps.
const uint32_t HOLES_FOUND_AT_ONCE = 16;

// The marks of a marked text, found before its template's size is known.
struct MarkScan {
    uint32_t holeCount;
    const char *marks[HOLES_FOUND_AT_ONCE]; // the first ones; a text with more is read twice
};

// The size of the template of a marked text; finds its marks.
size_t markedTemplateSize(size_t keyLength, const char *markedText, size_t markedLength, MarkScan &scan)
{
    const char *end = markedText + markedLength;
    scan.holeCount = 0;
    for (const char *nul = findNul(markedText, end); nul != end; nul = findNul(nul + 1, end)) {
        if (scan.holeCount < HOLES_FOUND_AT_ONCE)
            scan.marks[scan.holeCount] = nul;
        if (nul + 1 != end && nul[1] == '\0')
            ++nul;
        ++scan.holeCount;
    }
    return sizeof(QueryTemplate) + scan.holeCount * sizeof(TemplateHole) + keyLength + markedLength + 1;
}

void writeMarkedTemplate(QueryTemplate *entry, size_t blockSize, const char *key, size_t keyLength,
                         const char *markedText, size_t markedLength, const MarkScan &scan)
{
    *entry = QueryTemplate{blockSize, keyLength, 0, 0, scan.holeCount, {0, 0}, {0, 0}};
    memcpy(keyOf(entry), key, keyLength);
    TemplateHole *holes = holesOf(entry);
    char *text = textOf(entry);
    const char *end = markedText + markedLength;
    size_t fixed = 0;
    uint32_t hole = 0;
    for (const char *from = markedText;;) {
        const char *nul = hole < HOLES_FOUND_AT_ONCE ? (hole < scan.holeCount ? scan.marks[hole] : end)
                                                     : findNul(from, end);
        memcpy(text + fixed, from, static_cast<size_t>(nul - from));
        fixed += static_cast<size_t>(nul - from);
        if (nul == end)
            break;
        uint32_t kind = HOLE_URI;
        if (nul + 1 != end && nul[1] == '\0') {
            kind = HOLE_DATABASE;
            ++nul;
        }
        holes[hole++] = TemplateHole{static_cast<uint32_t>(fixed), kind};
        ++entry->holesOfKind[kind];
        from = nul + 1;
    }
    text[fixed] = '\0';
    entry->textLength = fixed;
    entry->fixedLength = fixed;
}

size_t queryTemplateSize(size_t keyLength, size_t length)
{
    return sizeof(QueryTemplate) + 2 * sizeof(TemplateHole) + keyLength + length + 1;
}

// The query is stored as it stands, its inputs in it: the first query of
// the template is its stored text, and a fill copies around them.
void writeQueryTemplate(QueryTemplate *entry, size_t blockSize, const char *key, size_t keyLength,
                        const char *query, size_t length, size_t databaseOffset, size_t databaseLength,
                        size_t uriOffset, size_t uriLength)
{
    *entry = QueryTemplate{blockSize,
                           keyLength,
                           length,
                           length - databaseLength - uriLength,
                           2,
                           {1, 1},
                           {static_cast<uint32_t>(databaseLength), static_cast<uint32_t>(uriLength)}};
    memcpy(keyOf(entry), key, keyLength);
    TemplateHole *holes = holesOf(entry);
    holes[0] = TemplateHole{static_cast<uint32_t>(databaseOffset), HOLE_DATABASE};
    holes[1] = TemplateHole{static_cast<uint32_t>(uriOffset), HOLE_URI};
    char *text = textOf(entry);
    memcpy(text, query, length);
    text[length] = '\0';
}

} // namespace

QueryTemplate *queryTemplateCreate(const char *key, size_t keyLength, const char *markedText,
                                   size_t markedLength)
{
    if (markedLength > UINT32_MAX)
        return nullptr;
    MarkScan scan;
    size_t size = markedTemplateSize(keyLength, markedText, markedLength, scan);
    QueryTemplate *entry = static_cast<QueryTemplate *>(memAlloc(size));
    if (entry != nullptr)
        writeMarkedTemplate(entry, size, key, keyLength, markedText, markedLength, scan);
    return entry;
}

QueryTemplate *queryTemplateCreateFromQuery(const char *key, size_t keyLength, const char *query,
                                            size_t length, size_t databaseOffset, size_t databaseLength,
                                            size_t uriOffset, size_t uriLength)
{
    if (length > UINT32_MAX)
        return nullptr;
    size_t size = queryTemplateSize(keyLength, length);
    QueryTemplate *entry = static_cast<QueryTemplate *>(memAlloc(size));
    if (entry != nullptr)
        writeQueryTemplate(entry, size, key, keyLength, query, length, databaseOffset, databaseLength,
                           uriOffset, uriLength);
    return entry;
}

const char *queryTemplateText(const QueryTemplate *entry)
{
    return textOf(entry);
}

void queryTemplateFree(QueryTemplate *entry)
{
    memFree(entry);
}

namespace {

// *block, replaced by a larger one when it holds fewer than `length` bytes
// and a NUL; null when that allocation fails.
char *blockFor(size_t length, char **block, size_t *capacity)
{
    if (length + 1 > *capacity) {
        // Nothing of the old text is kept, so a new block instead of a copy.
        size_t size = (length + 1) | FILLED_BLOCK_GRAIN;
        char *larger = static_cast<char *>(memAlloc(size));
        if (larger == nullptr)
            return nullptr;
        memFree(*block);
        *block = larger;
        *capacity = size;
    }
    return *block;
}

} // namespace

char *queryTextKeep(const char *query, size_t length, char **block, size_t *capacity)
{
    char *text = blockFor(length, block, capacity);
    if (text == nullptr)
        return nullptr;
    memcpy(text, query, length);
    text[length] = '\0';
    return text;
}

char *queryTemplateFill(const QueryTemplate *entry, const char *databaseName, size_t databaseLength,
                        const char *uri, size_t uriLength, char **block, size_t *capacity)
{
    size_t length = entry->fixedLength + entry->holesOfKind[HOLE_DATABASE] * databaseLength +
                    entry->holesOfKind[HOLE_URI] * uriLength;
    char *query = blockFor(length, block, capacity);
    if (query == nullptr)
        return nullptr;
    // Most pieces are a few bytes long: copyBytes, not memcpy.
    const char *text = textOf(entry);
    const TemplateHole *holes = holesOf(entry);
    char *out = query;
    size_t from = 0;
    for (uint32_t i = 0; i < entry->holeCount; ++i) {
        const TemplateHole &hole = holes[i];
        out = copyBytes(out, text + from, hole.offset - from);
        from = hole.offset + entry->standingLength[hole.kind];
        out = hole.kind == HOLE_DATABASE ? copyBytes(out, databaseName, databaseLength)
                                         : copyBytes(out, uri, uriLength);
    }
    out = copyBytes(out, text + from, entry->textLength - from);
    *out = '\0';
    return query;
}

const QueryTemplate *templateCacheFind(QueryTemplateCache *cache, const char *key, size_t keyLength)
{
    if (cache == nullptr)
        return nullptr;
    uint64_t fingerprint = fingerprintOf(key, keyLength);
    for (int32_t i = 0; i < cache->count; ++i) {
        QueryTemplate *entry = cache->entries[i];
        if (cache->fingerprints[i] != fingerprint || entry->keyLength != keyLength ||
            memcmp(keyOf(entry), key, keyLength) != 0) {
            // Past the most recently used entry, an empty bucket ends the search.
            if (i == 0 && cache->bucketCounts[bucketOf(fingerprint)] == 0)
                return nullptr;
            continue;
        }
        if (i == 0)
            return entry; // in front already
        // To the front; the ones used more recently move one place back.
        memmove(cache->entries + 1, cache->entries, static_cast<size_t>(i) * sizeof entry);
        memmove(cache->fingerprints + 1, cache->fingerprints, static_cast<size_t>(i) * sizeof fingerprint);
        cache->entries[0] = entry;
        cache->fingerprints[0] = fingerprint;
        return entry;
    }
    return nullptr;
}

namespace {

// The cache's record, rounded up so that a template may follow it in its block.
const size_t CACHE_RECORD_SIZE = (sizeof(QueryTemplateCache) + 15) & ~static_cast<size_t>(15);

// The cache, made at its first use with room for a first template of
// `firstSize` bytes behind its record (none when 0), that room then in
// *firstRoom (else null); null when that allocation fails.
QueryTemplateCache *cacheInUse(QueryTemplateCache **cache, size_t firstSize, QueryTemplate **firstRoom)
{
    *firstRoom = nullptr;
    if (*cache == nullptr) {
        if (firstSize > SIZE_MAX - CACHE_RECORD_SIZE)
            return nullptr;
        char *block = static_cast<char *>(memAlloc(CACHE_RECORD_SIZE + firstSize));
        if (block == nullptr)
            return nullptr;
        QueryTemplateCache *created = reinterpret_cast<QueryTemplateCache *>(block);
        created->count = 0;
        memset(created->bucketCounts, 0, sizeof created->bucketCounts);
        created->filled = nullptr;
        created->filledCapacity = 0;
        created->shared = nullptr;
        if (firstSize != 0) {
            created->shared = reinterpret_cast<QueryTemplate *>(block + CACHE_RECORD_SIZE);
            *firstRoom = created->shared;
        }
        *cache = created;
    }
    return *cache;
}

// Releases a template that has left the cache: the one in the cache's own
// block goes with the cache.
void releaseTemplate(const QueryTemplateCache &c, QueryTemplate *entry)
{
    if (entry != c.shared)
        queryTemplateFree(entry);
}

// Puts `entry` in front of the others; the cache has room for it.
void putInFront(QueryTemplateCache &c, QueryTemplate *entry)
{
    memmove(c.entries + 1, c.entries, static_cast<size_t>(c.count) * sizeof entry);
    memmove(c.fingerprints + 1, c.fingerprints, static_cast<size_t>(c.count) * sizeof c.fingerprints[0]);
    c.entries[0] = entry;
    c.fingerprints[0] = fingerprintOf(keyOf(entry), entry->keyLength);
    ++c.bucketCounts[bucketOf(c.fingerprints[0])];
    ++c.count;
}

// Takes the least recently used entry out of the cache and returns it.
QueryTemplate *takeLast(QueryTemplateCache &c)
{
    --c.count;
    --c.bucketCounts[bucketOf(c.fingerprints[c.count])];
    return c.entries[c.count];
}

// A block of `size` bytes for a template about to be kept. In a full cache
// the least recently used template leaves, and its block is taken when it
// is large enough (most of a connection's paths are much alike): a first
// build on a busy connection then costs no trip to the heap. Null when an
// allocation fails; the cache is unchanged then. *blockSize receives the
// size of the block, which may be larger than asked for.
QueryTemplate *roomForTemplate(QueryTemplateCache &c, size_t size, size_t *blockSize)
{
    *blockSize = size;
    if (c.count < TEMPLATE_CACHE_CAPACITY)
        return static_cast<QueryTemplate *>(memAlloc(size));
    QueryTemplate *last = c.entries[c.count - 1];
    if (last->blockSize >= size) {
        *blockSize = last->blockSize;
    } else {
        QueryTemplate *block = static_cast<QueryTemplate *>(memAlloc(size));
        if (block == nullptr)
            return nullptr;
        releaseTemplate(c, last);
        last = block;
    }
    takeLast(c);
    return last;
}

// Room for a template of `size` bytes in the cache, the cache made first if
// there is none: the new cache's own room, a dropped template's block, or a
// new block (its size in *blockSize). Null when none can be had.
QueryTemplate *placeForTemplate(QueryTemplateCache **cache, size_t size, QueryTemplateCache **outCache,
                                size_t *blockSize)
{
    QueryTemplate *entry = nullptr;
    QueryTemplateCache *c = cacheInUse(cache, size, &entry);
    if (c == nullptr)
        return nullptr;
    if (entry == nullptr)
        entry = roomForTemplate(*c, size, blockSize);
    *outCache = c;
    return entry;
}

} // namespace

bool templateCacheAdd(QueryTemplateCache **cache, QueryTemplate *entry)
{
    QueryTemplate *unused = nullptr;
    QueryTemplateCache *c = cacheInUse(cache, 0, &unused);
    if (c == nullptr)
        return false;
    if (c->count == TEMPLATE_CACHE_CAPACITY)
        releaseTemplate(*c, takeLast(*c));
    putInFront(*c, entry);
    return true;
}

const QueryTemplate *templateCacheKeepMarked(QueryTemplateCache **cache, const char *key, size_t keyLength,
                                             const char *markedText, size_t markedLength)
{
    if (markedLength > UINT32_MAX)
        return nullptr;
    MarkScan scan;
    size_t size = markedTemplateSize(keyLength, markedText, markedLength, scan);
    size_t blockSize = size;
    QueryTemplateCache *c = nullptr;
    QueryTemplate *entry = placeForTemplate(cache, size, &c, &blockSize);
    if (entry == nullptr)
        return nullptr;
    writeMarkedTemplate(entry, blockSize, key, keyLength, markedText, markedLength, scan);
    putInFront(*c, entry);
    return entry;
}

const QueryTemplate *templateCacheKeepQuery(QueryTemplateCache **cache, const char *key, size_t keyLength,
                                            const char *query, size_t length, size_t databaseOffset,
                                            size_t databaseLength, size_t uriOffset, size_t uriLength)
{
    if (length > UINT32_MAX)
        return nullptr;
    size_t size = queryTemplateSize(keyLength, length);
    size_t blockSize = size;
    QueryTemplateCache *c = nullptr;
    QueryTemplate *entry = placeForTemplate(cache, size, &c, &blockSize);
    if (entry == nullptr)
        return nullptr;
    writeQueryTemplate(entry, blockSize, key, keyLength, query, length, databaseOffset, databaseLength,
                       uriOffset, uriLength);
    putInFront(*c, entry);
    return entry;
}

void templateCacheFree(QueryTemplateCache *cache)
{
    if (cache == nullptr)
        return;
    for (int32_t i = 0; i < cache->count; ++i)
        releaseTemplate(*cache, cache->entries[i]);
    memFree(cache->filled);
    memFree(cache);
}
