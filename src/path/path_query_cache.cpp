// path_query_cache.cpp - see path_query_cache.h.
#include "path_query_cache.h"

#include "common/last_error.h"
#include "common/memory.h"
#include "common/text.h"
#include "path_query.h"
#include "plain_path_query.h"

#include <stdint.h>
#include <string.h>

namespace {

// The URI's length, or SIZE_MAX when it holds a byte that ends a term the
// generator measures in its own text: with one of them in the URI, a copy of
// a term reaching across the URI could end elsewhere than in the template.
// A loop of its own: URIs are short, and some C libraries' strcspn costs more.
size_t templateUriLength(const char *uri)
{
    for (const char *p = uri;; ++p) {
        switch (*p) {
        case '\0':
            return static_cast<size_t>(p - uri);
        case '"':
        case '\\':
        case ' ':
        case ')':
        case '>':
            return SIZE_MAX;
        default:
            break;
        }
    }
}

// The memory a connection holds for its path queries stays small whatever
// texts it is given: the templates of longer paths or queries are not kept,
// and a query longer than the kept block may grow to is filled into a block
// of its own.
const size_t LONGEST_KEPT_PATH = 1024;
const size_t LONGEST_KEPT_QUERY = 16 * 1024;

// Compiles the template of a path that is not plain and keeps it. Returns
// the template, or null with *code VL_OK when memory ran out (the caller
// builds directly), or null with the generator's refusal in *code.
const QueryTemplate *compileTemplate(QueryTemplateCache **cache, const char *path, size_t pathLength,
                                     ResultCode *code)
{
    char *marked = nullptr;
    size_t markedLength = 0;
    *code =
        buildPathQueryTextFromParse(TEMPLATE_DATABASE_MARK, TEMPLATE_DATABASE_MARK_LENGTH, TEMPLATE_URI_MARK,
                                    TEMPLATE_URI_MARK_LENGTH, path, &marked, &markedLength);
    if (*code != VL_OK) {
        if (*code == VL_E_OUT_OF_MEMORY)
            *code = VL_OK;
        return nullptr;
    }
    if (markedLength > LONGEST_KEPT_QUERY) {
        memFree(marked);
        return nullptr;
    }
    const QueryTemplate *entry = templateCacheKeepMarked(cache, path, pathLength, marked, markedLength);
    memFree(marked);
    return entry;
}

// Hands out a query written into the cache's block; a block grown beyond
// what the cache keeps goes with the query.
ResultCode handOutKept(QueryTemplateCache &kept, const char *query, PathQueryText *outQuery)
{
    if (query == nullptr)
        return failWith(VL_E_OUT_OF_MEMORY);
    char *owned = nullptr;
    if (kept.filledCapacity > LONGEST_KEPT_QUERY) { // a long URI: the block goes with this query
        owned = kept.filled;
        kept.filled = nullptr;
        kept.filledCapacity = 0;
    }
    *outQuery = PathQueryText{query, owned};
    return VL_OK;
}

// The first query of a plain path, written once with its inputs in it: the
// template keeps it as it stands, and it is handed out from there. Without a
// template (for want of memory, or a query too long to keep) it is handed
// out as a heap text of its own.
ResultCode keepPlainQuery(QueryTemplateCache **cache, const char *path, size_t pathLength, const char *query,
                          size_t length, const PlainQueryInputs &inputs, size_t databaseLength,
                          size_t uriLength, PathQueryText *outQuery)
{
    size_t markedLength =
        length - databaseLength - uriLength + TEMPLATE_DATABASE_MARK_LENGTH + TEMPLATE_URI_MARK_LENGTH;
    const QueryTemplate *entry = nullptr;
    if (markedLength <= LONGEST_KEPT_QUERY)
        entry = templateCacheKeepQuery(cache, path, pathLength, query, length, inputs.databaseOffset,
                                       databaseLength, inputs.uriOffset, uriLength);
    if (entry == nullptr) {
        char *owned = duplicateRange(query, query + length);
        if (owned == nullptr)
            return failWith(VL_E_OUT_OF_MEMORY);
        *outQuery = PathQueryText{owned, owned};
        return VL_OK;
    }
    // The block later queries of this path are filled into is made now, so
    // that they allocate nothing. Only room for them: this query stands as
    // it is and goes out without it.
    QueryTemplateCache &kept = **cache;
    queryTextRoom(length, &kept.filled, &kept.filledCapacity);
    *outQuery = PathQueryText{queryTemplateText(entry), nullptr};
    return VL_OK;
}

} // namespace

namespace {

ResultCode buildOwnedQuery(const char *databaseName, const char *uri, const char *path,
                           PathQueryText *outQuery)
{
    char *query = nullptr;
    ResultCode code = buildPathQuery(databaseName, uri, path, &query);
    if (code == VL_OK)
        *outQuery = PathQueryText{query, query};
    return code;
}

} // namespace

ResultCode buildCachedPathQuery(QueryTemplateCache **cache, const char *databaseName, const char *uri,
                                const char *path, PathQueryText *outQuery)
{
    if (cache == nullptr || databaseName == nullptr || uri == nullptr || path == nullptr ||
        outQuery == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    size_t uriLength = templateUriLength(uri);
    if (uriLength == SIZE_MAX)
        return buildOwnedQuery(databaseName, uri, path, outQuery);
    size_t pathLength = strlen(path);
    if (pathLength > LONGEST_KEPT_PATH)
        return buildOwnedQuery(databaseName, uri, path, outQuery);
    size_t databaseLength = strlen(databaseName);
    const QueryTemplate *entry = templateCacheFind(*cache, path, pathLength);
    if (entry == nullptr) {
        PlainQueryScratch scratch;
        size_t length = 0;
        PlainQueryInputs inputs = {};
        const char *plain = writePlainPathQuery(scratch, databaseName, databaseLength, uri, uriLength, path,
                                                pathLength, &length, &inputs);
        if (plain != nullptr)
            return keepPlainQuery(cache, path, pathLength, plain, length, inputs, databaseLength, uriLength,
                                  outQuery);
        ResultCode code = VL_OK;
        entry = compileTemplate(cache, path, pathLength, &code);
        if (code != VL_OK)
            return code;
        if (entry == nullptr)
            return buildOwnedQuery(databaseName, uri, path, outQuery);
    }
    QueryTemplateCache &kept = **cache;
    return handOutKept(kept,
                       queryTemplateFill(entry, databaseName, databaseLength, uri, uriLength, &kept.filled,
                                         &kept.filledCapacity),
                       outQuery);
}
