// Drives the file-name scans of identification with arbitrary names: the
// marker search, the tag scan, the key lookup and the forming of each
// tag's select. Checks that every range found lies where the scans promise
// and that no select grows past its cut.
#include "metadata/name_scan.h"
#include "metadata/tag_queries.h"
#include "vesmerlib.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

void scanMarker(const char *name)
{
    TextRange marker;
    bool found = findLuidMarker(name, &marker);
    URI identifier = nullptr;
    check(VL_IdentifyFile(nullptr, name, 0, &identifier, nullptr) == VL_OK);
    check(found == (identifier != nullptr));
    if (!found)
        return;
    size_t length = static_cast<size_t>(marker.end - marker.begin);
    check(marker.begin >= name + 5 && memcmp(marker.begin - 5, "{LUID", 5) == 0);
    check(*marker.end == '}' && memchr(marker.begin, '}', length) == nullptr);
    // Nothing after the marker's start separates folders.
    check(strchr(marker.begin, '\\') == nullptr && strchr(marker.begin, '/') == nullptr);
    check(strncmp(identifier, "luid:", 5) == 0 && strlen(identifier) == 5 + length &&
          memcmp(identifier + 5, marker.begin, length) == 0);
    VL_DestroyURI(identifier);
}

void scanTags(const char *name)
{
    TagScan scan;
    startTagScan(&scan, name);
    const char *previousLimit = scan.limit;
    TextRange key;
    TextRange value;
    while (nextTag(&scan, &key, &value)) {
        check(scan.limit < previousLimit);
        previousLimit = scan.limit;
        check(key.begin > name && key.begin[-1] == '{' && *key.end == '=' && key.end + 1 == value.begin);
        check(*value.end == '}' &&
              memchr(key.begin, '=', static_cast<size_t>(key.end - key.begin)) == nullptr);
        const TagKey *tagKey = findTagKey(key);
        if (tagKey == nullptr)
            continue;
        char query[TAG_QUERY_MAX_LENGTH + 1];
        if (formTagQuery(query, "fuzz", *tagKey, value))
            check(strlen(query) <= TAG_QUERY_MAX_LENGTH &&
                  strncmp(query, "select ?luid from fuzz where ", 29) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string name(reinterpret_cast<const char *>(data), size);
    scanMarker(name.c_str());
    scanTags(name.c_str());
    return 0;
}
