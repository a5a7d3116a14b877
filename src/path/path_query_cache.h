// path_query_cache.h - path queries built from the templates a metadata
// connection keeps.
//
// The first time a path text is asked for, its query is compiled with marks
// in place of the database name and the start URI (see
// metadata/query_template_cache.h) and kept; later queries of the same text
// only fill those in. The text is the one buildPathQuery writes, byte for
// byte.
#ifndef VESMER_PATH_PATH_QUERY_CACHE_H
#define VESMER_PATH_PATH_QUERY_CACHE_H

#include "metadata/query_template_cache.h"
#include "vesmerlib.h"

// A query text and who holds it.
struct PathQueryText {
    const char *text;
    // A heap text of its own, to free with memFree; null when the text is
    // the cache's, valid until the cache's next use or its release.
    char *owned;
};

// Like buildPathQuery, with *cache (null until its first use) keeping the
// templates; a query filled in from a template is written into the cache's
// own block, and the first query of a plain path is handed out as the new
// template keeps it. The query is built directly into a heap text of its own, the
// templates left as they were, when the template cannot be kept for want of
// memory, and when the URI holds a byte that may end a term the generator
// measures ('"', '\\', ' ', ')', '>'): a template stands for the URIs
// without them. Paths over 1 KiB and queries over 16 KiB are never kept: the
// first is built directly, the second filled into a heap text of its own.
ResultCode buildCachedPathQuery(QueryTemplateCache **cache, const char *databaseName, const char *uri,
                                const char *path, PathQueryText *outQuery);

#endif
