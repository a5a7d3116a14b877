// bench_columns.cpp - the Explorer-like host over a folder of marked files,
// next to the floor of what each file needs: two loopback round trips (one
// query per column), made from this program under the same Wine.
//
//   bench_columns FOLDER ECHO-PORT
// FOLDER holds the marked files, Colvane is registered and its settings name
// a development server that knows them; ECHO-PORT is a loopback echo peer.
#include "bench_report.h"
#include "details_view.h"
#include "loopback_baseline.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

namespace {

const int WARM_UP_ROUND_TRIPS = 200;
const int ROUND_TRIPS_PER_ROUND = 1000;
// Round trips and views alternate, so that a change in the machine's load
// falls on both sides of the ratio alike.
const int ROUNDS = 15;
const double GOAL = 1.1; // at most, per file / two bare round trips

int failedCells(const DetailsView &view)
{
    int failed = 0;
    for (const auto &row : view.rows)
        for (size_t i = 1; i < row.size(); ++i)
            if (row[i].empty() || row[i][0] == '!')
                ++failed;
    return failed;
}

// Seconds per file of one details view of the folder; negative on failure.
double measureView(const wchar_t *folder, size_t *files)
{
    DetailsView view;
    std::string error;
    double start = secondsNow();
    if (!buildDetailsView(folder, &view, &error)) {
        fprintf(stderr, "bench_columns: %s\n", error.c_str());
        return -1;
    }
    double elapsed = secondsNow() - start;
    int failed = failedCells(view);
    *files = view.rows.size();
    if (failed != 0 || *files == 0) {
        fprintf(stderr, "bench_columns: %d of %zu files without their values\n", failed, *files);
        return -1;
    }
    return elapsed / static_cast<double>(*files);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: bench_columns FOLDER ECHO-PORT\n");
        return 2;
    }
    SOCKET peer = openPeer(static_cast<unsigned short>(_wtoi(argv[2])));
    wchar_t folder[MAX_PATH];
    GetFullPathNameW(argv[1], MAX_PATH, folder, nullptr);
    CoInitialize(nullptr);

    size_t files = 0;
    std::vector<double> roundTrips, perFile, ratios;
    // The first view loads Colvane and connects; the timed ones find both ready.
    bool ok = peer != INVALID_SOCKET && measureRoundTrips(peer, WARM_UP_ROUND_TRIPS) > 0 &&
              measureView(folder, &files) > 0;
    for (int round = 0; round < ROUNDS && ok; ++round) {
        double roundTrip = measureRoundTrips(peer, ROUND_TRIPS_PER_ROUND);
        double file = measureView(folder, &files);
        ok = roundTrip > 0 && file > 0;
        roundTrips.push_back(roundTrip);
        perFile.push_back(file);
        ratios.push_back(file / (2 * roundTrip));
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    closePeer(peer);
    if (!ok) {
        fprintf(stderr, "bench_columns: the measurement failed\n");
        return 1;
    }
    Spread trip = spreadOf(roundTrips), file = spreadOf(perFile);
    printf("%d rounds; milliseconds, min / median / max over the rounds\n", ROUNDS);
    printf("bare loopback round trip (this program, native echo peer): %.3f / %.3f / %.3f ms\n",
           trip.min * 1e3, trip.median * 1e3, trip.max * 1e3);
    printf("baseline, two round trips per file:                       %.3f ms (median)\n",
           2 * trip.median * 1e3);
    printf("details view of %zu files, 2 columns each:               %.3f / %.3f / %.3f ms per file\n", files,
           file.min * 1e3, file.median * 1e3, file.max * 1e3);
    printf("per file / two round trips, per round: ");
    printRatioAndVerdict(spreadOf(ratios), GOAL_AT_MOST, GOAL);
    printf("\n");
    return 0;
}
