// properties_host.cpp - prints a folder's details view as the Explorer of
// Windows Vista to 11 would show it through the registered property
// handlers: System.Title and the two Vesmer properties.
//
//   properties_host [--listings N] [--pause FILE] [--window MILLISECONDS] [--details NAME] FOLDER SCHEMA
//
// SCHEMA is the installed .propdesc that names the Vesmer properties.
// --listings N lists the folder N times in this one process (a listing
// after the first finds the handlers' cache); each listing's time goes to
// stderr as "listing K: T ms". --pause FILE waits between listings: it
// creates FILE.listed and goes on once FILE exists. --window also shows the
// last listing in a ListView for that long. --details NAME then prints the
// Details tab of the folder's file NAME, as its Properties would show it
// (the rows of its type's FullDetails list).
#include "common/tick_count.h"
#include "list_view_window.h"
#include "property_view.h"

#include <windows.h>
#include <objbase.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <wchar.h>

namespace {

const DWORD PAUSE_LIMIT_MILLISECONDS = 60000;

bool waitForFile(const std::wstring &path)
{
    HANDLE listed = CreateFileW((path + L".listed").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (listed != INVALID_HANDLE_VALUE)
        CloseHandle(listed);
    ULONGLONG until = vesmerTickCount64() + PAUSE_LIMIT_MILLISECONDS;
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (vesmerTickCount64() > until)
            return false;
        Sleep(20);
    }
    DeleteFileW(path.c_str());
    return true;
}

int usage()
{
    fprintf(stderr,
            "usage: properties_host [--listings N] [--pause FILE] [--window MILLISECONDS] [--details NAME] "
            "FOLDER SCHEMA\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    int listings = 1;
    unsigned windowMilliseconds = 0;
    std::wstring pauseFile;
    std::wstring detailsFile;
    int argument = 1;
    for (; argument + 1 < argc && argv[argument][0] == L'-'; argument += 2) {
        std::wstring option = argv[argument];
        if (option == L"--listings")
            listings = _wtoi(argv[argument + 1]);
        else if (option == L"--pause")
            pauseFile = argv[argument + 1];
        else if (option == L"--details")
            detailsFile = argv[argument + 1];
        else if (option == L"--window")
            windowMilliseconds = static_cast<unsigned>(_wtoi(argv[argument + 1]));
        else
            return usage();
    }
    if (argc - argument != 2 || listings < 1)
        return usage();
    wchar_t folder[MAX_PATH];
    if (GetFullPathNameW(argv[argument], MAX_PATH, folder, nullptr) == 0) {
        fprintf(stderr, "properties_host: bad folder name\n");
        return 2;
    }
    std::vector<PropertyColumn> columns;
    std::string error;
    if (!readPropertyColumns(argv[argument + 1], &columns, &error)) {
        fprintf(stderr, "properties_host: %s\n", error.c_str());
        return 1;
    }
    // The property system calls handlers from a multithreaded apartment.
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        fprintf(stderr, "properties_host: COM does not start\n");
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY);
    DetailsView view;
    int status = 0;
    for (int listing = 1; listing <= listings; ++listing) {
        if (listing > 1 && !pauseFile.empty() && !waitForFile(pauseFile)) {
            fprintf(stderr, "properties_host: gave up waiting for the pause file\n");
            status = 1;
            break;
        }
        ULONGLONG started = vesmerTickCount64();
        buildPropertyView(folder, columns, &view);
        fprintf(stderr, "listing %d: %llu ms\n", listing, vesmerTickCount64() - started);
        std::string text = formatDetailsView(view);
        fwrite(text.data(), 1, text.size(), stdout);
        fflush(stdout);
    }
    if (status == 0 && !detailsFile.empty()) {
        DetailsView tab;
        std::string source;
        std::string text = "\nDetails tab of " + toUtf8(detailsFile);
        if (buildDetailsTab(std::wstring(folder) + L"\\" + detailsFile, columns, &tab, &source))
            text += " (" + source + ")\n" + formatDetailsView(tab);
        else
            text += ": its type has no FullDetails list\n";
        fwrite(text.data(), 1, text.size(), stdout);
        fflush(stdout);
    }
    if (status == 0 && windowMilliseconds != 0 &&
        !showListViewWindow(view, std::wstring(L"Vesmer properties - ") + folder, windowMilliseconds)) {
        fprintf(stderr, "properties_host: the window cannot be made\n");
        status = 1;
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
