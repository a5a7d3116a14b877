// value_write.h - writing a file's two Vesmer values to the database, each
// only while the database still holds the values that were shown.
//
// The title and the authors go through VesmerLib's writer (VL_ReplaceTitle,
// VL_ReplaceAuthors), which reads the record's current values just before
// writing and writes nothing when they are not those expected. The
// connection is a time-limited one of the property handler's pool.
#ifndef COLVANE_VALUE_WRITE_H
#define COLVANE_VALUE_WRITE_H

#include "value_cache.h"

#include <windows.h>

// The file's name has no marker (or one a URI cannot hold): no record to write to.
const HRESULT WRITE_E_NO_RECORD = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0211);
// Someone changed the values since they were shown; nothing was written.
const HRESULT WRITE_E_CHANGED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0212);
// The server refused the write: the user may only read. Nothing was written.
const HRESULT WRITE_E_REFUSED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0213);

// S_OK when the name has a marker; WRITE_E_NO_RECORD, E_OUTOFMEMORY or
// E_UNEXPECTED (the name does not convert) otherwise. No server is asked.
HRESULT checkFileHasRecord(const wchar_t *name);

// For each property whose `changed` is set, the record's values become
// those of edited.texts[i] (a value list, value_list.h; null: none),
// provided the database still holds those of shown.texts[i]. The title
// goes first, then the authors; the first failure stops the rest and is
// returned: WRITE_E_CHANGED, WRITE_E_REFUSED, WRITE_E_NO_RECORD, a
// FETCH_E_ code of fetch_failure.h (no answer, no login, no database, any
// other refusal of the server), E_OUTOFMEMORY.
HRESULT writeFileValues(const wchar_t *name, const FileValues &shown, const FileValues &edited,
                        const bool (&changed)[VESMER_PROPERTY_COUNT]);

#endif
