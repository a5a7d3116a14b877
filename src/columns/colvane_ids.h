// colvane_ids.h - the fixed identifiers of Colvane: the class of the column
// provider and the format identifier of its two columns, the class of the
// property handler and the format identifier of its two properties.
#ifndef COLVANE_IDS_H
#define COLVANE_IDS_H

#include <windows.h>

extern const CLSID CLSID_VesmerColumnProvider;
extern const GUID FMTID_VesmerColumns;
extern const CLSID CLSID_VesmerPropertyHandler;
extern const GUID FMTID_VesmerProperties;
// The "Vesmer" tab of a file's Properties.
extern const CLSID CLSID_VesmerPropertySheet;

// Room for a GUID in registry form: braces, 36 characters and the NUL.
enum {
    GUID_TEXT_SIZE = 39
};

// Writes the GUID as "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with lower-case
// hexadecimal digits, the form Colvane's registry key names use.
void formatGuidText(const GUID &guid, char (&text)[GUID_TEXT_SIZE]);

#endif
