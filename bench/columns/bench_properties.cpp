// bench_properties.cpp - the Explorer-like host of property handlers over a
// folder of marked files under Wine, next to the floor of what each file
// needs: loopback round trips, made from this program under the same Wine.
//
//   bench_properties FOLDERS SCHEMA ECHO-PORT
// FOLDERS holds the folders 0 to 5, each of 1,000 marked files named apart
// from the other folders' (the same records). Colvane is the .mp3 handler,
// chained to the stand-in for the system's handler. Each round lists a
// folder of names not seen before (every value is fetched), lists it again
// (every value from the handler's cache), and lists it once more with the
// stand-in alone as the .mp3 handler: what the host and the system's
// handler cost without Colvane. Round trips and listings alternate, so that
// a change in the machine's load falls on all alike.
// Winsock before anything that includes windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "bench_report.h"
#include "loopback_baseline.h"
#include "property_view.h"

#include <windows.h>
#include <objbase.h>

#include <stdio.h>
#include <stdlib.h>
#include <vector>

namespace {

const int WARM_UP_ROUND_TRIPS = 200;
const int ROUND_TRIPS_PER_ROUND = 1000;
const int ROUNDS = 5;
// Against two round trips per file, for the whole listing.
const double FETCHED_GOAL = 1.3;
const double CACHED_GOAL = 0.2;
// Colvane's own share of a listing, against one round trip per file.
const double SHARE_FETCHED_GOAL = 1.2;
const double SHARE_CACHED_GOAL = 0.05;

const wchar_t MP3_HANDLER_KEY[] =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\PropertySystem\\PropertyHandlers\\.mp3";

std::wstring registryText(const wchar_t *name)
{
    wchar_t text[64];
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, MP3_HANDLER_KEY, name, RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return std::wstring();
    return text;
}

// Makes `clsid` the .mp3 handler, as the property system looks it up.
bool setMp3Handler(const std::wstring &clsid)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, MP3_HANDLER_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return false;
    bool set = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(clsid.c_str()),
                              static_cast<DWORD>((clsid.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

// Seconds per file of one listing; negative when a marked file (every file
// of the folder) lacks its Vesmer Title, or has one that it should not.
double measureListing(const wchar_t *folder, const std::vector<PropertyColumn> &columns, bool vesmerValues,
                      size_t *files)
{
    DetailsView view;
    double start = secondsNow();
    buildPropertyView(folder, columns, &view);
    double elapsed = secondsNow() - start;
    *files = view.rows.size();
    size_t wrong = 0;
    for (const auto &row : view.rows) {
        bool valued = row.size() >= 3 && !row[2].empty() && row[2][0] != '!';
        if (valued != vesmerValues)
            ++wrong;
    }
    if (wrong != 0 || *files == 0) {
        fprintf(stderr, "bench_properties: %zu of %zu files %s their values\n", wrong, *files,
                vesmerValues ? "without" : "with");
        return -1;
    }
    return elapsed / static_cast<double>(*files);
}

void printGoal(const char *what, const std::vector<double> &ratios, double goal)
{
    printf("%s ", what);
    printRatioAndVerdict(spreadOf(ratios), GOAL_AT_MOST, goal);
    printf("\n");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bench_properties FOLDERS SCHEMA ECHO-PORT\n");
        return 2;
    }
    std::vector<PropertyColumn> columns;
    std::string error;
    if (!readPropertyColumns(argv[2], &columns, &error)) {
        fprintf(stderr, "bench_properties: %s\n", error.c_str());
        return 1;
    }
    const std::wstring colvane = registryText(nullptr);
    const std::wstring standIn = registryText(L"Chained");
    if (colvane.empty() || standIn.empty()) {
        fprintf(stderr, "bench_properties: Colvane is not the .mp3 handler, chained to the stand-in\n");
        return 1;
    }
    SOCKET peer = openPeer(static_cast<unsigned short>(_wtoi(argv[3])));
    wchar_t parent[MAX_PATH];
    GetFullPathNameW(argv[1], MAX_PATH, parent, nullptr);
    auto folder = [&parent](int index) { return std::wstring(parent) + L"\\" + std::to_wstring(index); };
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    size_t files = 0;
    std::vector<double> roundTrips, fetched, cached, alone;
    std::vector<double> fetchedRatios, cachedRatios, fetchRatios, shareFetchedRatios, shareCachedRatios;
    // Folder 0's listing loads Colvane and connects; each round then lists a
    // folder of names not seen before (every value is fetched), lists it
    // again (every value is in the handler's cache), and lists it with the
    // stand-in alone.
    bool ok = peer != INVALID_SOCKET && measureRoundTrips(peer, WARM_UP_ROUND_TRIPS) > 0 &&
              measureListing(folder(0).c_str(), columns, true, &files) > 0;
    for (int round = 1; round <= ROUNDS && ok; ++round) {
        double trip = measureRoundTrips(peer, ROUND_TRIPS_PER_ROUND);
        double first = measureListing(folder(round).c_str(), columns, true, &files);
        double again = measureListing(folder(round).c_str(), columns, true, &files);
        double standInAlone =
            setMp3Handler(standIn) ? measureListing(folder(round).c_str(), columns, false, &files) : -1;
        ok = setMp3Handler(colvane) && trip > 0 && first > 0 && again > 0 && standInAlone > 0;
        roundTrips.push_back(trip);
        fetched.push_back(first);
        cached.push_back(again);
        alone.push_back(standInAlone);
        fetchedRatios.push_back(first / (2 * trip));
        cachedRatios.push_back(again / (2 * trip));
        fetchRatios.push_back((first - again) / (2 * trip));
        shareFetchedRatios.push_back((first - standInAlone) / trip);
        shareCachedRatios.push_back((again - standInAlone) / trip);
    }
    setMp3Handler(colvane);
    CoFreeUnusedLibraries();
    CoUninitialize();
    closePeer(peer);
    if (!ok) {
        fprintf(stderr, "bench_properties: the measurement failed\n");
        return 1;
    }
    printf("bare loopback round trip (this program, native echo peer): %.3f ms\n",
           spreadOf(roundTrips).median * 1e3);
    printf("first listing of %zu files, values fetched:               %.3f ms per file\n", files,
           spreadOf(fetched).median * 1e3);
    printf("second listing, values from the handler's cache:          %.3f ms per file\n",
           spreadOf(cached).median * 1e3);
    printf("the same listing with the stand-in system handler alone:  %.3f ms per file\n",
           spreadOf(alone).median * 1e3);
    printf("against two round trips per file, the whole listing:\n");
    printGoal("  first listing: ", fetchedRatios, FETCHED_GOAL);
    printGoal("  second listing:", cachedRatios, CACHED_GOAL);
    // Under Wine most of a listing is the host's own work per file (the COM
    // object, the file's stream, IStream::Stat), the same in all listings.
    printGoal("  the fetch alone (first minus second listing):", fetchRatios, FETCHED_GOAL);
    // What Colvane adds to a listing: the host with Colvane chained to the
    // stand-in, minus the same host with the stand-in alone.
    printf("Colvane's own share (chained minus the stand-in alone), against one round trip per file:\n");
    printGoal("  first listing: ", shareFetchedRatios, SHARE_FETCHED_GOAL);
    printGoal("  second listing:", shareCachedRatios, SHARE_CACHED_GOAL);
    printf("(%d rounds)\n", ROUNDS);
    return 0;
}
