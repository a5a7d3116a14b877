// bench_path_query - the cost of the select query of a path, next to writing
// the same final text with one snprintf.
//
// The baseline's format is the finished query with the database name and the
// start URI as "%s" placeholders, so both sides write the same bytes from
// the same outside inputs. Two costs of the library are measured:
//   repeated text   a path text its metadata connection has seen before: the
//                   template kept for it is filled in, into the block the
//                   connection keeps for its query texts;
//   first build     a path text the connection has not seen: parsed, its
//                   query written with marks, kept as a template (the least
//                   recently used one making room) and filled in. The
//                   connection's cache is in use and full: each build takes
//                   the next of 33 texts that differ in their first letter,
//                   one more than the cache holds, so that each is new to it;
//   first, new cache the same on a connection's first path: the cache is
//                   made and released around each build, which a user pays
//                   once per connection, not once per path;
//   generator       the query built directly, without a template.
// Each round times the library and the baseline over the same number of
// builds, one after the other (which goes first alternates), and gives one
// ratio; the spread of the ratios over the rounds is printed.
#include "bench_report.h"
#include "common/memory.h"
#include "metadata/query_template_cache.h"
#include "path/path_query.h"
#include "path/path_query_cache.h"

#include <chrono>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

const char DATABASE[] = "foo";
const char URI[] = "luid:4711";
const int ROUNDS = 31;
const double REPEATED_GOAL = 1.0;
const double FIRST_BUILD_GOAL = 5.0;

volatile size_t sink;

std::string twentyStepPath()
{
    std::string path;
    for (int i = 0; i < 20; ++i) {
        if (i > 0)
            path += "/";
        path += "mm:p" + std::to_string(i);
        if (i % 2 == 0)
            path += "[dc:title='v" + std::to_string(i) + "',.!=" + std::to_string(i) + "]";
    }
    return path;
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The query with the two outside inputs replaced by placeholders; "%" of the
// query itself doubled.
std::string baselineFormat(const std::string &query)
{
    std::string format = replaceAll(query, "%", "%%");
    format = replaceAll(format, std::string(" from ") + DATABASE + " where", " from %s where");
    return replaceAll(format, std::string("<") + URI + ">", "<%s>");
}

template <typename Work> double nanosecondsEach(int iterations, Work &work)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        work();
    std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / iterations;
}

struct Timing {
    double library;  // median nanoseconds per build
    double baseline; // median nanoseconds per snprintf
    Spread ratio;
};

template <typename Library, typename Baseline>
Timing timeInRounds(int iterations, Library library, Baseline baseline)
{
    // One untimed round warms the caches.
    nanosecondsEach(iterations, library);
    nanosecondsEach(iterations, baseline);
    std::vector<double> libraryTimes, baselineTimes, ratios;
    for (int round = 0; round < ROUNDS; ++round) {
        double l, b;
        if (round % 2 == 0) {
            l = nanosecondsEach(iterations, library);
            b = nanosecondsEach(iterations, baseline);
        } else {
            b = nanosecondsEach(iterations, baseline);
            l = nanosecondsEach(iterations, library);
        }
        libraryTimes.push_back(l);
        baselineTimes.push_back(b);
        ratios.push_back(l / b);
    }
    return {spreadOf(libraryTimes).median, spreadOf(baselineTimes).median, spreadOf(ratios)};
}

bool report(const char *label, const char *what, const Timing &timing, double goal, bool *met)
{
    printf("%-22s %-16s %7.0f ns  snprintf %7.0f ns  ", label, what, timing.library, timing.baseline);
    bool ok = goal > 0 ? printRatioAndVerdict(timing.ratio, GOAL_AT_MOST, goal) : true;
    if (goal <= 0)
        printf("ratio min/median/max %.2fx / %.2fx / %.2fx  (no goal)", timing.ratio.min, timing.ratio.median,
               timing.ratio.max);
    printf("\n");
    *met = *met && ok;
    return true;
}

bool measure(const char *label, const std::string &path, int iterations, bool firstBuildGoal, bool *met)
{
    char *query = nullptr;
    if (buildPathQuery(DATABASE, URI, path.c_str(), &query) != 0) {
        fprintf(stderr, "%s: the path does not translate\n", label);
        return false;
    }
    std::string expected = query;
    memFree(query);
    std::string format = baselineFormat(expected);
    char buffer[8192];
    snprintf(buffer, sizeof buffer, format.c_str(), DATABASE, URI);
    if (expected.size() >= sizeof buffer || expected != buffer) {
        fprintf(stderr, "%s: the baseline writes another text\n", label);
        return false;
    }
    QueryTemplateCache *cache = nullptr;
    PathQueryText kept = {};
    if (buildCachedPathQuery(&cache, DATABASE, URI, path.c_str(), &kept) != 0 || expected != kept.text) {
        fprintf(stderr, "%s: the template writes another text\n", label);
        return false;
    }
    memFree(kept.owned);

    auto baseline = [&] {
        int written = snprintf(buffer, sizeof buffer, format.c_str(), DATABASE, URI);
        sink = sink + static_cast<size_t>(written) + static_cast<size_t>(buffer[7]);
    };
    auto repeated = [&] {
        PathQueryText text = {};
        buildCachedPathQuery(&cache, DATABASE, URI, path.c_str(), &text);
        sink = sink + static_cast<size_t>(text.text[7]);
        memFree(text.owned);
    };
    // The 33 texts of the first builds; only the first letter differs, so
    // the queries differ in one letter too and take as long to write.
    std::vector<std::string> unseen;
    for (int i = 0; i <= TEMPLATE_CACHE_CAPACITY; ++i)
        unseen.push_back(static_cast<char>(i < 26 ? 'a' + i : 'A' + i - 26) + path.substr(1));
    QueryTemplateCache *connection = nullptr;
    for (const std::string &text : unseen) {
        PathQueryText filled = {};
        if (buildCachedPathQuery(&connection, DATABASE, URI, text.c_str(), &filled) != 0) {
            fprintf(stderr, "%s: a path of another first letter does not translate\n", label);
            return false;
        }
        memFree(filled.owned);
    }
    size_t next = 0;
    auto first = [&] {
        PathQueryText text = {};
        buildCachedPathQuery(&connection, DATABASE, URI, unseen[next].c_str(), &text);
        next = next + 1 == unseen.size() ? 0 : next + 1;
        sink = sink + static_cast<size_t>(text.text[7]);
        memFree(text.owned);
    };
    auto firstOfConnection = [&] {
        QueryTemplateCache *fresh = nullptr;
        PathQueryText text = {};
        buildCachedPathQuery(&fresh, DATABASE, URI, path.c_str(), &text);
        sink = sink + static_cast<size_t>(text.text[7]);
        memFree(text.owned);
        templateCacheFree(fresh);
    };
    auto generator = [&] {
        char *text = nullptr;
        buildPathQuery(DATABASE, URI, path.c_str(), &text);
        sink = sink + static_cast<size_t>(text[7]);
        memFree(text);
    };
    printf("%s: %zu bytes\n", label, expected.size());
    report(label, "repeated text", timeInRounds(iterations, repeated, baseline), REPEATED_GOAL, met);
    report(label, "first build", timeInRounds(iterations / 4, first, baseline),
           firstBuildGoal ? FIRST_BUILD_GOAL : 0, met);
    report(label, "first, new cache", timeInRounds(iterations / 4, firstOfConnection, baseline),
           firstBuildGoal ? FIRST_BUILD_GOAL : 0, met);
    report(label, "generator", timeInRounds(iterations / 4, generator, baseline), 0, met);
    templateCacheFree(cache);
    templateCacheFree(connection);
    return true;
}

} // namespace

int main()
{
    printf("The select query of a path, next to one snprintf of the same text (%d rounds)\n", ROUNDS);
    bool met = true;
    bool ok = measure("dc:title", "dc:title", 40000, false, &met);
    ok = measure("dc:creator/dc:title", "dc:creator/dc:title", 40000, false, &met) && ok;
    ok = measure("20 steps, constraints", twentyStepPath(), 8000, true, &met) && ok;
    printf("all goals: %s\n", met ? "met" : "missed");
    return ok ? 0 : 1;
}
