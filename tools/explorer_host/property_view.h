// property_view.h - what the details view of Windows Vista to 11 does with
// property handlers: for each file of a folder, find its type's handler in
// the registry, create it through COM, initialise it with the file's
// stream, and ask for the values of the view's columns.
#ifndef COLVANE_HOST_PROPERTY_VIEW_H
#define COLVANE_HOST_PROPERTY_VIEW_H

#include "details_view.h"

#include <windows.h>
#include <propkeydef.h>

#include <string>
#include <vector>

struct PropertyColumn {
    PROPERTYKEY key;
    std::string title;          // UTF-8
    std::wstring canonicalName; // as the lists name it: "Vesmer.Title"
};

// The view's columns: System.Title, then Vesmer.Title and Vesmer.Author as
// the schema file names them. False, with a reason, when the schema cannot
// be read or lacks one of them.
bool readPropertyColumns(const std::wstring &schemaPath, std::vector<PropertyColumn> *columns,
                         std::string *error);

// Fills `view` (the name column, then one per column) for the files (not
// folders) of `folder`, an absolute path, in name order. A cell is the
// value's text (the values of a multi-value property joined by "; ", as
// Explorer shows them), empty for VT_EMPTY or a type without a handler, and "!"
// with the HRESULT in hexadecimal for a failure. COM must be initialised
// on the calling thread; every object is released before the return.
void buildPropertyView(const std::wstring &folder, const std::vector<PropertyColumn> &columns,
                       DetailsView *view);

// The Details tab of the file's Properties, as the property system fills
// it: the type's FullDetails list, taken from the first of its ProgID key,
// HKCR\<ext> and HKCR\SystemFileAssociations\<ext> that has it, else from
// SystemFileAssociations\<perceived type>, else from "*". `view` gets one
// row per property of the list that `columns` names ("Property" and
// "Value"; group headings and unknown names are left out), and `source`
// says where the list came from and what it is. False when the type has
// no list anywhere.
bool buildDetailsTab(const std::wstring &path, const std::vector<PropertyColumn> &columns, DetailsView *view,
                     std::string *source);

#endif
