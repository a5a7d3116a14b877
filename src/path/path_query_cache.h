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

// Like buildPathQuery, with *cache (null until its first use) keeping the
// templates. The query is built directly, the cache left as it was, when the
// template cannot be kept for want of memory, and when the URI holds a byte
// that may end a term the generator measures ('"', '\\', ' ', ')', '>'): a
// template stands for the URIs without them.
ResultCode buildCachedPathQuery(QueryTemplateCache **cache, const char *databaseName, const char *uri,
                                const char *path, char **outQuery);

#endif
