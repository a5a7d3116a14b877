// query_template_cache.h - query texts compiled once, filled in for each use.
//
// A query template is a finished query text with holes where the database
// name and a resource's URI go. It is made from a text built with marks in
// place of those two inputs: TEMPLATE_DATABASE_MARK (two NUL bytes) for the
// database name, TEMPLATE_URI_MARK (one NUL byte) for the URI. A query text
// never holds a NUL of its own, so every NUL of the marked text is a hole.
//
// A metadata connection keeps the templates of the path texts it has been
// asked for in a small cache, most recently used first; the least recently
// used one makes room for a new one. A connection serves one thread at a
// time, so the cache takes no lock.
#ifndef VESMER_METADATA_QUERY_TEMPLATE_CACHE_H
#define VESMER_METADATA_QUERY_TEMPLATE_CACHE_H

#include <stddef.h>
#include <stdint.h>

extern const char TEMPLATE_DATABASE_MARK[];
extern const char TEMPLATE_URI_MARK[];
const size_t TEMPLATE_DATABASE_MARK_LENGTH = 2;
const size_t TEMPLATE_URI_MARK_LENGTH = 1;

enum {
    TEMPLATE_CACHE_CAPACITY = 32,
    TEMPLATE_CACHE_BUCKETS = 256
};

// One block: this header, the holes, the key and the stored text.
struct QueryTemplate;

// A new template for `key` from the marked text; null when the allocation fails.
QueryTemplate *queryTemplateCreate(const char *key, size_t keyLength, const char *markedText,
                                   size_t markedLength);
// The same template from the finished query text instead, in which the
// database name of `databaseLength` bytes stands at `databaseOffset` and the
// URI of `uriLength` bytes at `uriOffset`, further on; each stands there once.
// The query is kept as it stands, with those inputs in it.
QueryTemplate *queryTemplateCreateFromQuery(const char *key, size_t keyLength, const char *query,
                                            size_t length, size_t databaseOffset, size_t databaseLength,
                                            size_t uriOffset, size_t uriLength);
void queryTemplateFree(QueryTemplate *entry);

// The text the template keeps, NUL-terminated: of one made from a finished
// query, that query byte for byte; of one made from marks, the text without
// them. Valid as long as the template.
const char *queryTemplateText(const QueryTemplate *entry);

// Writes the query text with the database name and the URI in the holes,
// NUL-terminated, into *block, a heap block of *capacity bytes (null and 0
// at first) that stays the caller's; a block too small is replaced by a
// larger one. Returns the text, or null when that allocation fails (*block
// is then unchanged).
char *queryTemplateFill(const QueryTemplate *entry, const char *databaseName, size_t databaseLength,
                        const char *uri, size_t uriLength, char **block, size_t *capacity);
// Copies a finished query text of `length` bytes into *block the same way.
char *queryTextKeep(const char *query, size_t length, char **block, size_t *capacity);
// Only makes *block large enough for a text of `length` bytes and its NUL;
// returns it, or null when the allocation fails (*block unchanged).
char *queryTextRoom(size_t length, char **block, size_t *capacity);

struct QueryTemplateCache {
    int32_t count;
    QueryTemplate *entries[TEMPLATE_CACHE_CAPACITY]; // most recently used first
    // Of each entry's key, in the same order: its length and first and last
    // bytes folded together, so that a search passes most entries without
    // reading their blocks.
    uint64_t fingerprints[TEMPLATE_CACHE_CAPACITY];
    // How many of those fall into each of TEMPLATE_CACHE_BUCKETS buckets: a
    // search for a key whose bucket is empty, as most keys the cache has not
    // seen are, reads no fingerprint at all.
    uint8_t bucketCounts[TEMPLATE_CACHE_BUCKETS];
    // The block the last query was filled into, kept for the next one: a
    // query is sent and done with before the connection builds another.
    char *filled;
    size_t filledCapacity;
};

// The template stored for `key`, now the most recently used one; null when
// the cache (which may be null) holds none.
const QueryTemplate *templateCacheFind(QueryTemplateCache *cache, const char *key, size_t keyLength);

// Stores `entry` as the most recently used template, releasing the least
// recently used one when the cache is full; the cache is made at its first
// use. Returns false when that allocation fails: nothing changes and the
// entry stays the caller's.
bool templateCacheAdd(QueryTemplateCache **cache, QueryTemplate *entry);

// Make the template of a marked text, or of a finished query, as
// queryTemplateCreate and queryTemplateCreateFromQuery do, and store it as
// the most recently used one; the cache is made at its first use. When the
// cache is full, the least recently used template leaves it, and the new
// one takes its block if it is large enough. Return the template, or null
// when an allocation fails: the cache holds what it held then (it may have
// been made, empty).
const QueryTemplate *templateCacheKeepMarked(QueryTemplateCache **cache, const char *key, size_t keyLength,
                                             const char *markedText, size_t markedLength);
const QueryTemplate *templateCacheKeepQuery(QueryTemplateCache **cache, const char *key, size_t keyLength,
                                            const char *query, size_t length, size_t databaseOffset,
                                            size_t databaseLength, size_t uriOffset, size_t uriLength);

// Frees the cache and its templates; null does nothing.
void templateCacheFree(QueryTemplateCache *cache);

#endif
