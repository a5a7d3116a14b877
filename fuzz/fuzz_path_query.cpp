// Fuzzes the query generator: any path text, optionally with one failing
// allocation. Every outcome must be one of the documented codes, leave no
// block behind, and a query must have the shape of a select.
#include "common/last_error.h"
#include "common/memory.h"
#include "path/path_query.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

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
    if (memLiveBlocks() != liveBefore)
        abort();
    return 0;
}
