// Fuzzes the query generator: any path text, optionally with one failing
// allocation. Every outcome must be one of the documented codes, leave no
// block behind, and a query must have the shape of a select. The same path
// then goes through a template cache, compiled and filled for URIs and
// database names of other lengths: each text must be the generator's own.
// A path the one-pass writer of plain paths takes must come out of it as it
// comes out of the parser's callbacks, with the inputs and with the marks.
#include "common/last_error.h"
#include "common/memory.h"
#include "metadata/query_template_cache.h"
#include "path/path_query.h"
#include "path/path_query_cache.h"
#include "path/plain_path_query.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

void compareWithTheTemplates(const std::string &path)
{
    const char *const uris[] = {"luid:12", "file:///m/a%20b.mp3", "u", "a b\")", "luid:12"};
    const char *const databases[] = {"foo", "music", "x", "foo", "a_long_database_name"};
    QueryTemplateCache *cache = nullptr;
    for (size_t i = 0; i < sizeof uris / sizeof uris[0]; ++i) {
        char *direct = nullptr;
        ResultCode expected = buildPathQuery(databases[i], uris[i], path.c_str(), &direct);
        PathQueryText cached = {};
        ResultCode code = buildCachedPathQuery(&cache, databases[i], uris[i], path.c_str(), &cached);
        if (code != expected || (code == VL_OK && strcmp(cached.text, direct) != 0))
            abort();
        memFree(cached.owned);
        memFree(direct);
    }
    templateCacheFree(cache);
}

void compareThePlainWriterWithTheParse(const std::string &path)
{
    const char *const databases[] = {"foo", "\0\0"};
    const size_t databaseLengths[] = {3, 2};
    const char *const uris[] = {"luid:12", ""};
    const size_t uriLengths[] = {7, 1};
    for (size_t i = 0; i < 2; ++i) {
        PlainQueryScratch scratch;
        size_t plainLength = 0;
        const char *plain =
            writePlainPathQuery(scratch, databases[i], databaseLengths[i], uris[i], uriLengths[i],
                                path.c_str(), strlen(path.c_str()), &plainLength);
        if (plain == nullptr)
            continue;
        char *parsed = nullptr;
        size_t parsedLength = 0;
        if (buildPathQueryTextFromParse(databases[i], databaseLengths[i], uris[i], uriLengths[i],
                                        path.c_str(), &parsed, &parsedLength) != VL_OK ||
            parsedLength != plainLength || memcmp(parsed, plain, plainLength) != 0)
            abort();
        memFree(parsed);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the allocation that fails (0: none).
    long failAt = data[0] & 0x1F;
    std::string path(reinterpret_cast<const char *>(data + 1), size - 1);
    long liveBefore = memLiveBlocks();
    char *query = nullptr;
    memSetFailAt(failAt);
    ResultCode code = buildPathQuery("foo", "luid:12", path.c_str(), &query);
    memSetFailAt(0);
    switch (code) {
    case VL_OK: {
        if (query == nullptr || strncmp(query, "select ", 7) != 0 ||
            strstr(query, " from foo where (") == nullptr)
            abort();
        memFree(query);
        break;
    }
    case VL_E_SYNTAX:
        if (lastErrorText1[0] != '\0')
            abort();
        // fall through
    case VL_E_UNTRANSLATABLE:
    case VL_E_OUT_OF_MEMORY:
        if (query != nullptr)
            abort();
        if (code != VL_E_SYNTAX && (lastErrorText1[0] != '\0' || lastErrorText2[0] != '\0'))
            abort();
        break;
    default:
        abort();
    }
    if (code != VL_E_OUT_OF_MEMORY) {
        compareWithTheTemplates(path);
        compareThePlainWriterWithTheParse(path);
    }
    if (memLiveBlocks() != liveBefore)
        abort();
    return 0;
}
