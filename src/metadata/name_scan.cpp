// name_scan.cpp - see name_scan.h.
#include "name_scan.h"

#include "common/text.h"

#include <string.h>

namespace {

const char MARKER_PREFIX[] = "{LUID";
const size_t MARKER_PREFIX_LENGTH = sizeof MARKER_PREFIX - 1;

} // namespace

bool findLuidMarker(const char *fileName, TextRange *markerText)
{
    const char *closingBrace = nullptr; // the nearest "}" right of the position
    for (const char *p = fileName + strlen(fileName); p != fileName;) {
        --p;
        // Windows takes "/" as a folder separator as well as "\\"; only the
        // last component holds a marker.
        if (*p == '\\' || *p == '/')
            return false;
        if (closingBrace != nullptr && strncmp(p, MARKER_PREFIX, MARKER_PREFIX_LENGTH) == 0) {
            markerText->begin = p + MARKER_PREFIX_LENGTH;
            markerText->end = closingBrace;
            return true;
        }
        if (*p == '}')
            closingBrace = p;
    }
    return false;
}

void startTagScan(TagScan *scan, const char *fileName)
{
    scan->start = fileName;
    scan->limit = fileName + strlen(fileName);
}

bool nextTag(TagScan *scan, TextRange *key, TextRange *value)
{
    for (;;) {
        // findLastChar answers `start` both for a hit there and for no hit;
        // a "}" at the start has no "{" before it either way.
        const char *closing = findLastChar(scan->start, scan->limit, '}');
        if (closing == scan->start)
            return false;
        const char *opening = findLastChar(scan->start, closing, '{');
        if (opening == scan->start && *opening != '{')
            return false;
        // Whatever this brace pair holds, only the text before its "{" is left.
        scan->limit = opening + 1;
        const char *equals = findChar(opening + 1, closing, '=');
        if (equals == closing)
            continue;
        key->begin = opening + 1;
        key->end = equals;
        value->begin = equals + 1;
        value->end = closing;
        return true;
    }
}
