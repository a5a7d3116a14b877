// property_page.h - the "Vesmer" page of a file's Properties: what it
// shows and how its window follows the look-up of the values.
#ifndef COLVANE_PROPERTY_PAGE_H
#define COLVANE_PROPERTY_PAGE_H

#include <windows.h>
#include <prsht.h>
#include <shobjidl.h>

class PropertySheetExtension;

// Creates the page for the owner's selection and hands it to `addPage`.
// The page holds a reference on the owner from here until the property
// sheet releases the page (PSPCB_RELEASE), also when `addPage` refuses it.
HRESULT addVesmerPage(PropertySheetExtension *owner, LPFNSVADDPROPSHEETPAGE addPage, LPARAM parameter);

#endif
