// name_scan.h - reading identification markers and tags out of file names.
//
// Pure scans over a NUL-terminated name: no allocation, no I/O, so that
// tests and the fuzzer drive them directly.
#ifndef VESMER_METADATA_NAME_SCAN_H
#define VESMER_METADATA_NAME_SCAN_H

struct TextRange {
    const char *begin;
    const char *end;
};

// Finds the rightmost "{LUID" ... "}" marker in the last path component
// (after the last backslash or slash). The prefix is compared exactly, upper case.
// On success `markerText` covers the characters between "{LUID" and the
// nearest "}" after it, which may be none.
bool findLuidMarker(const char *fileName, TextRange *markerText);

// The {key=value} tags of a name, read from its end towards its start.
struct TagScan {
    const char *start;
    const char *limit; // the part still to be scanned ends here
};

void startTagScan(TagScan *scan, const char *fileName);
// The next tag: the text between "{" and the first "=" as key, the text
// from there up to "}" as value. Braces without "=" are passed over.
// False when no "}" with a "{" before it is left.
bool nextTag(TagScan *scan, TextRange *key, TextRange *value);

#endif
