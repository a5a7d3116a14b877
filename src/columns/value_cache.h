// value_cache.h - the values fetched for file names, kept once per process
// so that a folder listed again, or a file asked for by several handler
// objects in turn, costs no round trip.
//
// Entries are keyed by the file's name (its last path component, which is
// all that identifies it) and answered while younger than the caller's
// limit. When the table fills up it is emptied and starts again.
#ifndef COLVANE_VALUE_CACHE_H
#define COLVANE_VALUE_CACHE_H

#include "vesmer_properties.h"

#include <windows.h>

// The values of one file: per property a list of its values (value_list.h)
// in a block of memAlloc; null: no value.
struct FileValues {
    wchar_t *texts[VESMER_PROPERTY_COUNT];
};

void releaseFileValues(FileValues *values);

// Copies the entry for `name` into *values when one is there and was stored
// less than `maxAgeMilliseconds` before `now`. False otherwise, or when a
// copy cannot be made (nothing is left in *values).
bool lookUpCachedValues(const wchar_t *name, ULONGLONG now, DWORD maxAgeMilliseconds, FileValues *values);

// Stores a copy of the values for `name`, replacing an older entry. Without
// memory nothing is stored.
void storeCachedValues(const wchar_t *name, const FileValues &values, ULONGLONG now);

// Drops the entry for `name`, so that the next look-up misses (after a write).
void forgetCachedValues(const wchar_t *name);

// Releases every entry (at process detach, and for the tests).
void clearValueCache();

#endif
