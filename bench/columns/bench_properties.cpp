// bench_properties.cpp - the Explorer-like host of property handlers over a
// folder of marked files under Wine, next to the floor of what each file
// needs: two loopback round trips (one query per property), made from this
// program under the same Wine.
//
//   bench_properties FOLDERS SCHEMA ECHO-PORT
// FOLDERS holds the folders 0 to 5, each of 1,000 marked files named apart
// from the other folders' (the same records). Round trips, first listings
// (values fetched) and second listings (from the handler's cache)
// alternate, so that a change in the machine's load falls on all alike.
// Winsock before anything that includes windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "property_view.h"

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>
#include <vector>

namespace {

const int WARM_UP_ROUND_TRIPS = 200;
const int ROUND_TRIPS_PER_ROUND = 1000;
const int ROUNDS = 5;
const double FETCHED_GOAL = 1.3;
const double CACHED_GOAL = 0.2;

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

// Seconds per file of one listing; negative when a marked file (every file
// of the folder) lacks its Vesmer Title.
double measureListing(const wchar_t *folder, const std::vector<PropertyColumn> &columns, size_t *files)
{
    DetailsView view;
    double start = secondsNow();
    buildPropertyView(folder, columns, &view);
    double elapsed = secondsNow() - start;
    *files = view.rows.size();
    size_t missing = 0;
    for (const auto &row : view.rows)
        if (row.size() < 3 || row[2].empty() || row[2][0] == '!')
            ++missing;
    if (missing != 0 || *files == 0) {
        fprintf(stderr, "bench_properties: %zu of %zu files without their values\n", missing, *files);
        return -1;
    }
    return elapsed / static_cast<double>(*files);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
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
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET peer = connectToPeer(static_cast<unsigned short>(_wtoi(argv[3])));
    wchar_t parent[MAX_PATH];
    GetFullPathNameW(argv[1], MAX_PATH, parent, nullptr);
    auto folder = [&parent](int index) { return std::wstring(parent) + L"\\" + std::to_wstring(index); };
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    size_t files = 0;
    std::vector<double> roundTrips, fetched, cached, fetchedRatios, cachedRatios, fetchRatios;
    // Folder 0's listing loads Colvane and connects; each round then lists a
    // folder of names not seen before (every value is fetched) and lists it
    // again (every value is in the handler's cache).
    bool ok = peer != INVALID_SOCKET && measureRoundTrips(peer, WARM_UP_ROUND_TRIPS) > 0 &&
              measureListing(folder(0).c_str(), columns, &files) > 0;
    for (int round = 1; round <= ROUNDS && ok; ++round) {
        double trip = measureRoundTrips(peer, ROUND_TRIPS_PER_ROUND);
        double first = measureListing(folder(round).c_str(), columns, &files);
        double again = measureListing(folder(round).c_str(), columns, &files);
        ok = trip > 0 && first > 0 && again > 0;
        roundTrips.push_back(trip);
        fetched.push_back(first);
        cached.push_back(again);
        fetchedRatios.push_back(first / (2 * trip));
        cachedRatios.push_back(again / (2 * trip));
        fetchRatios.push_back((first - again) / (2 * trip));
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    if (peer != INVALID_SOCKET)
        closesocket(peer);
    WSACleanup();
    if (!ok) {
        fprintf(stderr, "bench_properties: the measurement failed\n");
        return 1;
    }
    auto verdict = [](double ratio, double goal) { return ratio <= goal ? "met" : "NOT MET"; };
    double fetchedRatio = median(fetchedRatios);
    double cachedRatio = median(cachedRatios);
    double fetchRatio = median(fetchRatios);
    printf("bare loopback round trip (this program, native echo peer): %.3f ms\n", median(roundTrips) * 1e3);
    printf("baseline, two round trips per file:                       %.3f ms\n",
           2 * median(roundTrips) * 1e3);
    printf("first listing of %zu files, values fetched:             %.3f ms per file\n", files,
           median(fetched) * 1e3);
    printf("second listing, values from the handler's cache:          %.3f ms per file\n",
           median(cached) * 1e3);
    printf("ratio, first listing: %.2fx (goal: within %.1fx) %s\n", fetchedRatio, FETCHED_GOAL,
           verdict(fetchedRatio, FETCHED_GOAL));
    printf("ratio, second listing: %.2fx (goal: within %.1fx) %s\n", cachedRatio, CACHED_GOAL,
           verdict(cachedRatio, CACHED_GOAL));
    // Under Wine most of a listing is the host's own work per file (the COM
    // object, the file's stream, IStream::Stat), the same in both listings;
    // their difference is what fetching the values costs.
    printf("ratio, the fetch alone (first minus second listing): %.2fx (goal: within %.1fx) %s\n", fetchRatio,
           FETCHED_GOAL, verdict(fetchRatio, FETCHED_GOAL));
    printf("(medians of %d rounds)\n", ROUNDS);
    return 0;
}
