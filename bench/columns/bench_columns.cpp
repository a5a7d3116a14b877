// bench_columns.cpp - the Explorer-like host over a folder of marked files,
// next to the floor of what each file needs: two loopback round trips (one
// query per column), made from this program under the same Wine.
//
//   bench_columns FOLDER ECHO-PORT
// FOLDER holds the marked files, Colvane is registered and its settings name
// a development server that knows them; ECHO-PORT is a loopback echo peer.
#include "bench_report.h"
#include "details_view.h"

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

double secondsNow()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

bool roundTrip(SOCKET peer)
{
    // About the size of a query and its first reply line.
    char message[64] = "select ?a from foo where (<luid:1> <dc:title> ?a) </>\n";
    if (send(peer, message, sizeof message, 0) != sizeof message)
        return false;
    int received = 0;
    while (received < static_cast<int>(sizeof message)) {
        int n = recv(peer, message + received, sizeof message - received, 0);
        if (n <= 0)
            return false;
        received += n;
    }
    return true;
}

SOCKET connectToPeer(unsigned short port)
{
    SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (peer == INVALID_SOCKET || connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return INVALID_SOCKET;
    BOOL on = TRUE;
    setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
    return peer;
}

// Mean seconds of one bare round trip; negative on failure.
double measureRoundTrips(SOCKET peer, int count)
{
    double start = secondsNow();
    for (int i = 0; i < count; ++i)
        if (!roundTrip(peer))
            return -1;
    return (secondsNow() - start) / count;
}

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
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET peer = connectToPeer(static_cast<unsigned short>(_wtoi(argv[2])));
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
    if (peer != INVALID_SOCKET)
        closesocket(peer);
    WSACleanup();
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
