// details_view.h - what Explorer's details view does with column handlers:
// find them in the registry, create each through COM, ask for its columns
// and then for the value of every column of every file in a folder.
#ifndef COLVANE_HOST_DETAILS_VIEW_H
#define COLVANE_HOST_DETAILS_VIEW_H

#include <string>
#include <vector>

struct DetailsView {
    std::vector<std::string> columnTitles;      // UTF-8; the file name column first
    std::vector<std::vector<std::string>> rows; // one per file, in name order
    int handlerCount = 0;                       // column handlers created
};

// Fills `view` for the files (not folders) of `folder`, an absolute path.
// A cell is the value's text for S_OK with a BSTR, empty for S_FALSE, and
// "!" followed by the HRESULT in hexadecimal for a failure. COM must be
// initialised on the calling thread. Every object is released before the
// return. False, with a reason in *error, when the handlers cannot be listed.
bool buildDetailsView(const std::wstring &folder, DetailsView *view, std::string *error);

// The table as text, columns padded to their widest cell.
std::string formatDetailsView(const DetailsView &view);

// The names of the files (not folders) of `folder`, in name order.
std::vector<std::wstring> listFiles(const std::wstring &folder);

// A failure's cell: "!" followed by the HRESULT in hexadecimal.
std::string hresultText(long result);

std::string toUtf8(const std::wstring &text);
std::wstring fromUtf8(const std::string &text);

#endif
