// bench_path_query - the cost of translating a path into its select query,
// next to writing the same final text with one snprintf.
//
// The baseline's format is the finished query with the database name and the
// start URI as "%s" placeholders, so both sides write the same bytes from
// the same outside inputs; the generator also parses the path, grows its
// buffers and allocates the result. Each figure is the best of several
// rounds, measured in the same run.
#include "common/memory.h"
#include "path/path_query.h"

#include <chrono>
#include <stdio.h>
#include <string.h>
#include <string>

namespace {

const char DATABASE[] = "foo";
const char URI[] = "luid:4711";
const int ROUNDS = 7;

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

template <typename Work> double bestNanoseconds(int iterations, Work work)
{
    double best = 1e300;
    for (int round = 0; round < ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < iterations; ++i)
            work();
        std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
        double each = elapsed.count() / iterations;
        if (each < best)
            best = each;
    }
    return best;
}

bool measure(const char *label, const std::string &path, int iterations)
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

    double generator = bestNanoseconds(iterations, [&] {
        char *text = nullptr;
        buildPathQuery(DATABASE, URI, path.c_str(), &text);
        sink = sink + static_cast<size_t>(text[7]);
        memFree(text);
    });
    double baseline = bestNanoseconds(iterations, [&] {
        int written = snprintf(buffer, sizeof buffer, format.c_str(), DATABASE, URI);
        sink = sink + static_cast<size_t>(written) + static_cast<size_t>(buffer[7]);
    });
    double ratio = generator / baseline;
    printf("%-22s %5zu bytes  generator %8.0f ns  snprintf %8.0f ns  ratio %5.2fx  %s\n", label,
           expected.size(), generator, baseline, ratio,
           ratio <= 5.0 ? "(goal 5x: met)" : "(goal 5x: MISSED)");
    return true;
}

} // namespace

int main()
{
    printf("Building the select query of a path, next to one snprintf of the same text\n");
    bool ok = measure("dc:title", "dc:title", 200000);
    ok = measure("dc:creator/dc:title", "dc:creator/dc:title", 200000) && ok;
    ok = measure("20 steps, constraints", twentyStepPath(), 20000) && ok;
    return ok ? 0 : 1;
}
