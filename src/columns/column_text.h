// column_text.h - the texts Colvane handles: a file's path in UTF-8, the
// literals of a cursor joined and handed back as a BSTR, UTF-16 copies.
#ifndef COLVANE_COLUMN_TEXT_H
#define COLVANE_COLUMN_TEXT_H

#include <windows.h>
#include <oaidl.h>

#include "vesmerlib.h"

#include <stddef.h>

// Whether the UTF-16 text holds a surrogate without its partner, which
// WideCharToMultiByte would turn into U+FFFD: Windows XP takes no
// WC_ERR_INVALID_CHARS with CP_UTF8 (Vista added it), so every conversion
// to UTF-8 checks this first and converts without flags.
bool hasUnpairedSurrogate(const wchar_t *text);

// The UTF-16 path as a new UTF-8 text (memAlloc). On failure null, with
// E_OUTOFMEMORY or E_UNEXPECTED (the path does not convert: it holds an
// unpaired surrogate) in *failure.
char *convertPathToUtf8(const wchar_t *path, HRESULT *failure);

// A growable UTF-8 text of values joined by ",". Empty: no block yet.
struct JoinedValues {
    char *bytes;
    size_t length;
    size_t capacity;
    bool outOfMemory; // a value could not be appended; the text is incomplete
};

// Appends "," (unless the text is empty) and the value.
void appendJoinedValue(JoinedValues *values, const char *value);
// Appends the value and its NUL, for a list of values (value_list.h): the
// bytes stay followed by one more NUL. An empty value is not listed.
void appendListedValue(JoinedValues *values, const char *value);
void releaseJoinedValues(JoinedValues *values);

// Reads every value of an open cursor and gives each literal to `append`
// (appendJoinedValue or appendListedValue); other kinds of value are
// skipped. VesmerLib closes the cursor itself at the first
// result other than 0, which also ends the loop and is returned
// (RDFDB_E_NO_MORE_RESULTS at the end): a failure in the middle keeps the
// values read so far.
ResultCode collectLiterals(MetadataCursor cursor, JoinedValues *values,
                           void (*append)(JoinedValues *, const char *));

// Converts the text to UTF-16 and stores it in `result` as a new BSTR
// (vt = VT_BSTR; nothing else of the VARIANT is touched). On failure the
// VARIANT is untouched and the result is E_OUTOFMEMORY or E_UNEXPECTED.
HRESULT storeAsBstr(const JoinedValues *values, VARIANT *result);

// A UTF-8 text as a new UTF-16 text (memAlloc); null without memory or when
// the text does not convert.
wchar_t *convertUtf8ToWide(const char *text);

// A copy of the UTF-16 text (memAlloc); null for a null text or without
// memory.
wchar_t *copyWideText(const wchar_t *text);

// The part of a path after its last "\\" or "/": the path itself when it
// has neither.
const wchar_t *lastPathComponent(const wchar_t *path);

#endif
