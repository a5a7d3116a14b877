// columns_host.cpp - prints a folder's details view as Explorer would show
// it with the registered column handlers.
//
//   columns_host FOLDER
#include "details_view.h"

#include <windows.h>
#include <objbase.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: columns_host FOLDER\n");
        return 2;
    }
    wchar_t folder[MAX_PATH];
    if (GetFullPathNameW(argv[1], MAX_PATH, folder, nullptr) == 0) {
        fprintf(stderr, "columns_host: bad folder name\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr))) {
        fprintf(stderr, "columns_host: COM does not start\n");
        return 1;
    }
    DetailsView view;
    std::string error;
    bool listed = buildDetailsView(folder, &view, &error);
    // Explorer lets COM unload the handlers that no longer hold objects.
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (!listed) {
        fprintf(stderr, "columns_host: %s\n", error.c_str());
        return 1;
    }
    std::string text = formatDetailsView(view);
    // UTF-8 with plain line ends, as written.
    _setmode(_fileno(stdout), _O_BINARY);
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}
