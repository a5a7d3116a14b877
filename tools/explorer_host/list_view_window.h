// list_view_window.h - a details view shown in a real window: a Win32
// ListView in report view, as Explorer's details view is one.
#ifndef COLVANE_HOST_LIST_VIEW_WINDOW_H
#define COLVANE_HOST_LIST_VIEW_WINDOW_H

#include "details_view.h"

#include <string>

// Shows the table in a window titled `title` for `milliseconds` (or until
// it is closed), then destroys it. False when the window cannot be made.
bool showListViewWindow(const DetailsView &view, const std::wstring &title, unsigned milliseconds);

#endif
