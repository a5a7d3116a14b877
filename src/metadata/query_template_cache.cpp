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
    uint32_t offset; // in the fixed text: the hole stands before this byte
    uint32_t kind;   // HoleKind
};

} // namespace

struct QueryTemplate {
    size_t keyLength;
    size_t textLength; // fixed bytes, holes not counted
    uint32_t holeCount;
    uint32_t holesOfKind[2];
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

const char *findNul(const char *begin, const char *end)
{
    const void *hit = memchr(begin, 0, static_cast<size_t>(end - begin));
    return hit != nullptr ? static_cast<const char *>(hit) : end;
}

// Marks whose places the first reading of a marked text keeps.
const uint32_t HOLES_FOUND_AT_ONCE = 16;

} // namespace

QueryTemplate *queryTemplateCreate(const char *key, size_t keyLength, const char *markedText,
                                   size_t markedLength)
{
    if (markedLength > UINT32_MAX)
        return nullptr;
    // The marks are found once, kept here, and the text copied from them; a
    // text with more marks than this is read twice.
    const char *marks[HOLES_FOUND_AT_ONCE];
    const char *end = markedText + markedLength;
    uint32_t holeCount = 0;
    for (const char *nul = findNul(markedText, end); nul != end; nul = findNul(nul + 1, end)) {
        if (holeCount < HOLES_FOUND_AT_ONCE)
            marks[holeCount] = nul;
        if (nul + 1 != end && nul[1] == '\0')
            ++nul;
        ++holeCount;
    }
    size_t size = sizeof(QueryTemplate) + holeCount * sizeof(TemplateHole) + keyLength + markedLength;
    QueryTemplate *entry = static_cast<QueryTemplate *>(memAlloc(size));
    if (entry == nullptr)
        return nullptr;
    *entry = QueryTemplate{keyLength, 0, holeCount, {0, 0}};
    memcpy(keyOf(entry), key, keyLength);
    TemplateHole *holes = holesOf(entry);
    char *text = textOf(entry);
    size_t fixed = 0;
    uint32_t hole = 0;
    for (const char *from = markedText;;) {
        const char *nul =
            hole < HOLES_FOUND_AT_ONCE ? (hole < holeCount ? marks[hole] : end) : findNul(from, end);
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
    entry->textLength = fixed;
    return entry;
}

QueryTemplate *queryTemplateCreateFromQuery(const char *key, size_t keyLength, const char *query,
                                            size_t length, size_t databaseOffset, size_t databaseLength,
                                            size_t uriOffset, size_t uriLength)
{
    size_t fixedLength = length - databaseLength - uriLength;
    if (fixedLength > UINT32_MAX)
        return nullptr;
    size_t size = sizeof(QueryTemplate) + 2 * sizeof(TemplateHole) + keyLength + fixedLength;
    QueryTemplate *entry = static_cast<QueryTemplate *>(memAlloc(size));
    if (entry == nullptr)
        return nullptr;
    *entry = QueryTemplate{keyLength, fixedLength, 2, {1, 1}};
    memcpy(keyOf(entry), key, keyLength);
    TemplateHole *holes = holesOf(entry);
    holes[0] = TemplateHole{static_cast<uint32_t>(databaseOffset), HOLE_DATABASE};
    holes[1] = TemplateHole{static_cast<uint32_t>(uriOffset - databaseLength), HOLE_URI};
    // The text around the two inputs.
    char *text = textOf(entry);
    size_t afterDatabase = databaseOffset + databaseLength;
    size_t afterUri = uriOffset + uriLength;
    memcpy(text, query, databaseOffset);
    memcpy(text + databaseOffset, query + afterDatabase, uriOffset - afterDatabase);
    memcpy(text + (uriOffset - databaseLength), query + afterUri, length - afterUri);
    return entry;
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
    size_t length = entry->textLength + entry->holesOfKind[HOLE_DATABASE] * databaseLength +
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
        from = hole.offset;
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
            memcmp(keyOf(entry), key, keyLength) != 0)
            continue;
        // To the front; the ones used more recently move one place back.
        memmove(cache->entries + 1, cache->entries, static_cast<size_t>(i) * sizeof entry);
        memmove(cache->fingerprints + 1, cache->fingerprints, static_cast<size_t>(i) * sizeof fingerprint);
        cache->entries[0] = entry;
        cache->fingerprints[0] = fingerprint;
        return entry;
    }
    return nullptr;
}

bool templateCacheAdd(QueryTemplateCache **cache, QueryTemplate *entry)
{
    if (*cache == nullptr) {
        QueryTemplateCache *created = static_cast<QueryTemplateCache *>(memAlloc(sizeof(QueryTemplateCache)));
        if (created == nullptr)
            return false;
        created->count = 0;
        created->filled = nullptr;
        created->filledCapacity = 0;
        *cache = created;
    }
    QueryTemplateCache &c = **cache;
    if (c.count == TEMPLATE_CACHE_CAPACITY)
        queryTemplateFree(c.entries[--c.count]);
    memmove(c.entries + 1, c.entries, static_cast<size_t>(c.count) * sizeof entry);
    memmove(c.fingerprints + 1, c.fingerprints, static_cast<size_t>(c.count) * sizeof c.fingerprints[0]);
    c.entries[0] = entry;
    c.fingerprints[0] = fingerprintOf(keyOf(entry), entry->keyLength);
    ++c.count;
    return true;
}

void templateCacheFree(QueryTemplateCache *cache)
{
    if (cache == nullptr)
        return;
    for (int32_t i = 0; i < cache->count; ++i)
        queryTemplateFree(cache->entries[i]);
    memFree(cache->filled);
    memFree(cache);
}
