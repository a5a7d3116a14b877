// bench_latency.cpp - the property handler with the server across a network:
// properties_host's view code lists 1,000 marked files while rdfdbd sits
// behind latency_proxy, at 0, 1 and 5 ms added to each direction. What a
// listing costs there is the round trips it pays per file, which rdfdbd
// counts ("stats", round_trips) and this program reads directly, not through
// the proxy.
//
//   bench_latency FOLDERS SCHEMA SERVER-PORT ECHO-PROXY-PORT CONTROL-PORT
// FOLDERS holds the folders 0 to 9, each of 1,000 marked files named apart
// from the others' (the same records): 0 for the warm-up, then three rounds
// per delay. ECHO-PROXY-PORT reaches the echo peer through the proxy (the
// bare round trip at each delay), CONTROL-PORT sets the proxy's delay.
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

#include <string>
#include <vector>

namespace {

const int DELAYS_MS[] = {0, 1, 5};
const int ROUNDS = 3;
const double FIRST_GOAL = 1.1; // round trips per file, at most
const double CACHED_GOAL = 0;

// Sends `line` and reads up to the end of the reply: a line that starts
// with '#' (a server's status line), or "ok\n" from the proxy's control.
bool exchange(SOCKET peer, const std::string &line, std::string *reply)
{
    if (send(peer, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size()))
        return false;
    reply->clear();
    char buffer[512];
    for (;;) {
        size_t lastLine = reply->rfind('\n', reply->size() >= 2 ? reply->size() - 2 : 0);
        size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
        if (!reply->empty() && reply->back() == '\n' &&
            ((*reply)[start] == '#' || reply->compare(start, std::string::npos, "ok\n") == 0))
            return true;
        int received = recv(peer, buffer, sizeof buffer, 0);
        if (received <= 0)
            return false;
        reply->append(buffer, static_cast<size_t>(received));
    }
}

// The server's count of round trips so far (its own "stats" included);
// negative on failure.
long countedRoundTrips(SOCKET server)
{
    std::string reply;
    if (!exchange(server, "stats </>\n", &reply))
        return -1;
    size_t end = reply.rfind("\t\n#0\n");
    size_t start = end == std::string::npos ? std::string::npos : reply.rfind('\t', end - 1);
    return start == std::string::npos ? -1 : atol(reply.c_str() + start + 1);
}

bool setDelay(SOCKET control, int ms)
{
    std::string reply;
    return exchange(control, std::to_string(ms) + "\n", &reply) && reply == "ok\n";
}

// Seconds of one listing of the folder, and the round trips the server
// counted for it; false when a file lacks its Vesmer Title.
bool measureListing(const std::wstring &folder, const std::vector<PropertyColumn> &columns, SOCKET server,
                    double *seconds, long *roundTrips, size_t *files)
{
    long before = countedRoundTrips(server);
    DetailsView view;
    double start = secondsNow();
    buildPropertyView(folder, columns, &view);
    *seconds = secondsNow() - start;
    long after = countedRoundTrips(server);
    *files = view.rows.size();
    // The "stats" that read the count after the listing is one of them.
    *roundTrips = after - before - 1;
    size_t missing = 0;
    for (const auto &row : view.rows)
        if (row.size() < 3 || row[2].empty() || row[2][0] == '!')
            ++missing;
    if (missing != 0 || *files == 0 || before < 0 || after < 0) {
        fprintf(stderr, "bench_latency: %zu of %zu files without their values\n", missing, *files);
        return false;
    }
    return true;
}

struct DelayFigures {
    int delayMs;
    double roundTrip;                            // seconds, bare, through the proxy
    std::vector<double> first, cached;           // seconds per listing
    std::vector<double> firstTrips, cachedTrips; // round trips per file
    std::vector<double> firstToIdeal;            // per file / one round trip
};

void printDelay(const DelayFigures &figures, size_t files, bool *allMet)
{
    Spread first = spreadOf(figures.first);
    Spread cached = spreadOf(figures.cached);
    printf("added delay %d ms each way: bare round trip through the proxy %.3f ms\n", figures.delayMs,
           figures.roundTrip * 1e3);
    printf("  first listing of %zu files: %.2f / %.2f / %.2f s (min/median/max), %.2fx of one round trip "
           "per file\n",
           files, first.min, first.median, first.max, spreadOf(figures.firstToIdeal).median);
    printf("    round trips per file, ");
    *allMet &= printRatioAndVerdict(spreadOf(figures.firstTrips), GOAL_AT_MOST, FIRST_GOAL);
    printf("\n  second listing (the handler's cache): %.2f / %.2f / %.2f s\n", cached.min, cached.median,
           cached.max);
    printf("    round trips per file, ");
    *allMet &= printRatioAndVerdict(spreadOf(figures.cachedTrips), GOAL_AT_MOST, CACHED_GOAL);
    printf("\n");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 6) {
        fprintf(stderr, "usage: bench_latency FOLDERS SCHEMA SERVER-PORT ECHO-PROXY-PORT CONTROL-PORT\n");
        return 2;
    }
    std::vector<PropertyColumn> columns;
    std::string error;
    if (!readPropertyColumns(argv[2], &columns, &error)) {
        fprintf(stderr, "bench_latency: %s\n", error.c_str());
        return 1;
    }
    SOCKET server = openPeer(static_cast<unsigned short>(_wtoi(argv[3])));
    SOCKET echo = openPeer(static_cast<unsigned short>(_wtoi(argv[4])));
    SOCKET control = openPeer(static_cast<unsigned short>(_wtoi(argv[5])));
    std::string reply;
    bool ok = server != INVALID_SOCKET && echo != INVALID_SOCKET && control != INVALID_SOCKET &&
              exchange(server, "login \"admin\" \"\" </>\n", &reply) && reply == "#0\n";
    wchar_t parent[MAX_PATH];
    GetFullPathNameW(argv[1], MAX_PATH, parent, nullptr);
    auto folder = [&parent](int index) { return std::wstring(parent) + L"\\" + std::to_wstring(index); };
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    size_t files = 0;
    double seconds = 0;
    long trips = 0;
    // Folder 0's listing loads Colvane and connects, without delay.
    ok = ok && setDelay(control, 0) && measureRoundTrips(echo, 200) > 0 &&
         measureListing(folder(0), columns, server, &seconds, &trips, &files);
    std::vector<DelayFigures> all;
    int nextFolder = 1;
    for (int delay : DELAYS_MS) {
        if (!ok)
            break;
        DelayFigures figures = {delay, 0, {}, {}, {}, {}, {}};
        ok = setDelay(control, delay);
        figures.roundTrip = ok ? measureRoundTrips(echo, delay == 0 ? 1000 : 100) : -1;
        ok = ok && figures.roundTrip > 0;
        for (int round = 0; round < ROUNDS && ok; ++round) {
            std::wstring listed = folder(nextFolder++);
            ok = measureListing(listed, columns, server, &seconds, &trips, &files);
            figures.first.push_back(seconds);
            figures.firstTrips.push_back(static_cast<double>(trips) / static_cast<double>(files));
            figures.firstToIdeal.push_back(seconds / static_cast<double>(files) / figures.roundTrip);
            ok = ok && measureListing(listed, columns, server, &seconds, &trips, &files);
            figures.cached.push_back(seconds);
            figures.cachedTrips.push_back(static_cast<double>(trips) / static_cast<double>(files));
        }
        all.push_back(figures);
    }
    CoFreeUnusedLibraries();
    CoUninitialize();
    closePeer(control);
    closePeer(echo);
    closePeer(server);
    if (!ok) {
        fprintf(stderr, "bench_latency: the measurement failed\n");
        return 1;
    }
    bool allMet = true;
    for (const DelayFigures &figures : all)
        printDelay(figures, files, &allMet);
    // The same figures as a table (medians), as the README shows them.
    printf(
        "| added delay each way | bare round trip | first listing | round trips per file | second listing | "
        "round trips per file |\n|---|---|---|---|---|---|\n");
    for (const DelayFigures &figures : all)
        printf("| %d ms | %.2f ms | %.2f s | %.2f | %.2f s | %.2f |\n", figures.delayMs,
               figures.roundTrip * 1e3, spreadOf(figures.first).median, spreadOf(figures.firstTrips).median,
               spreadOf(figures.cached).median, spreadOf(figures.cachedTrips).median);
    printf("(%d rounds per delay; the handler's cache holds 6,144 names, so a round whose names overflow it\n"
           "fetches part of its second listing again)\n",
           ROUNDS);
    return 0;
}
