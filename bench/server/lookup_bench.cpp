// The column provider's two lookups, a track's title and its creators'
// titles, for random tracks of a synthetic 100,000-track catalogue, asked of
// a real rdfdbd over one connection. Beside them, in the same run, the two
// parts any server must pay: a bare loopback round trip of the same sizes,
// and the same lookup done directly on the SQLite file in-process. Prints
// server latency / (round trip + direct lookup) for each lookup.
//
// rdfdbd_bench [--tracks N] [benchmark options]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "catalogue_generator.h"

namespace {

const std::string kDc = "http://purl.org/dc/elements/1.1/";
size_t gTracks = 100000;

int connectTo(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void sendAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        done += static_cast<size_t>(n);
    }
}

// Reads one reply up to its status line; returns the number of value rows.
int readReply(int fd) {
    std::string reply;
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) throw std::runtime_error("server closed the connection");
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.back() != '\n') continue;
        const size_t lastLine = reply.rfind('\n', reply.size() - 2);
        const size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
        if (reply[start] != '#') continue;
        if (reply.compare(start, 3, "#0\n") != 0) throw std::runtime_error("server said " + reply.substr(start));
        int lines = 0;
        for (char c : reply) lines += c == '\n';
        return lines - 2;
    }
}

class Server {
public:
    Server(const std::string& dataDir, const std::string& catalogue) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], STDOUT_FILENO);
            execl(RDFDBD_BINARY, RDFDBD_BINARY, "--listen", "127.0.0.1:0", "--data",
                  dataDir.c_str(), "--load", ("bench=" + catalogue).c_str(), nullptr);
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        if (line.empty()) throw std::runtime_error("rdfdbd did not start");
        port_ = static_cast<uint16_t>(std::stoi(line));
    }
    ~Server() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// Answers every message with the same number of bytes, like a server that
// does no work at all.
class EchoServer {
public:
    EchoServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 1);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int fd = accept(listener_, nullptr, nullptr);
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            char buffer[4096];
            ssize_t n;
            while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) send(fd, buffer, static_cast<size_t>(n), 0);
            close(fd);
        });
    }
    ~EchoServer() {
        thread_.join();
        close(listener_);
    }
    uint16_t port() const { return port_; }

private:
    int listener_;
    uint16_t port_;
    std::thread thread_;
};

struct Fixture {
    std::string dir;
    std::unique_ptr<Server> server;
    int connection = -1;
    sqlite3* db = nullptr;
    sqlite3_stmt* title = nullptr;
    sqlite3_stmt* creatorTitle = nullptr;
    int64_t databaseId = 0;
};
Fixture gFixture;

std::string randomTrack(std::mt19937& random) {
    return "luid:" + std::to_string(random() % gTracks + 1);
}

std::string titleQuery(const std::string& track) {
    return "select ?a from bench where (<" + track + "> <dc:title> ?a) </>\n";
}
std::string creatorTitleQuery(const std::string& track) {
    return "select ?b from bench where (<" + track + "> <dc:creator> ?a) (?a <dc:title> ?b) </>\n";
}

void serverLookup(benchmark::State& state, std::string (*query)(const std::string&)) {
    std::mt19937 random(1);
    for (auto _ : state) {
        sendAll(gFixture.connection, query(randomTrack(random)));
        if (readReply(gFixture.connection) < 1) state.SkipWithError("no value");
    }
}

void loopbackRoundTrip(benchmark::State& state) {
    EchoServer echo;
    const int fd = connectTo(echo.port());
    std::mt19937 random(1);
    const std::string message = creatorTitleQuery(randomTrack(random));
    char buffer[4096];
    for (auto _ : state) {
        sendAll(fd, message);
        size_t got = 0;
        while (got < message.size()) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    close(fd);
}

int stepRows(sqlite3_stmt* statement) {
    int rows = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
        ++rows;
    }
    sqlite3_reset(statement);
    return rows;
}

void directLookup(benchmark::State& state, sqlite3_stmt* statement) {
    std::mt19937 random(1);
    for (auto _ : state) {
        const std::string track = randomTrack(random);
        sqlite3_bind_int64(statement, 1, gFixture.databaseId);
        sqlite3_bind_text(statement, 2, track.data(), static_cast<int>(track.size()), SQLITE_TRANSIENT);
        if (stepRows(statement) < 1) state.SkipWithError("no value");
    }
}

const char* const kTermId = "(SELECT id FROM terms WHERE kind = 1 AND value = ";

void prepareDirectLookups() {
    Fixture& f = gFixture;
    if (sqlite3_open_v2((f.dir + "/rdfdbd.sqlite3").c_str(), &f.db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    sqlite3_stmt* find = nullptr;
    sqlite3_prepare_v2(f.db, "SELECT id FROM databases WHERE name = 'bench'", -1, &find, nullptr);
    if (sqlite3_step(find) == SQLITE_ROW) f.databaseId = sqlite3_column_int64(find, 0);
    sqlite3_finalize(find);
    const std::string title = "SELECT o.kind, o.value FROM triples t JOIN terms o ON o.id = t.o "
                              "WHERE t.db = ?1 AND t.s = " + std::string(kTermId) +
                              "?2 AND datatype = '') AND t.p = " + kTermId + "'" + kDc +
                              "title' AND datatype = '')";
    const std::string creatorTitle =
        "SELECT o.kind, o.value FROM triples c JOIN triples t ON t.db = c.db AND t.s = c.o "
        "JOIN terms o ON o.id = t.o WHERE c.db = ?1 AND c.s = " + std::string(kTermId) +
        "?2 AND datatype = '') AND c.p = " + kTermId + "'" + kDc + "creator' AND datatype = '') "
        "AND t.p = " + kTermId + "'" + kDc + "title' AND datatype = '')";
    if (sqlite3_prepare_v2(f.db, title.c_str(), -1, &f.title, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(f.db, creatorTitle.c_str(), -1, &f.creatorTitle, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(f.db));
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration) microseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> microseconds;
};

void setUp() {
    char pattern[] = "/tmp/rdfdbd-bench-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    gFixture.dir = pattern;
    const std::string catalogue = gFixture.dir + "/catalogue.nt";
    const auto start = std::chrono::steady_clock::now();
    {
        std::ofstream out(catalogue);
        rdfdbd::writeSyntheticCatalogue(out, gTracks, 42);
    }
    gFixture.server = std::make_unique<Server>(gFixture.dir, catalogue);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("catalogue of %zu tracks generated and loaded in %.1f s\n", gTracks, seconds);
    gFixture.connection = connectTo(gFixture.server->port());
    sendAll(gFixture.connection, "login \"admin\" \"\" </>\n");
    readReply(gFixture.connection);
    prepareDirectLookups();
}

void tearDown() {
    sqlite3_finalize(gFixture.title);
    sqlite3_finalize(gFixture.creatorTitle);
    sqlite3_close(gFixture.db);
    close(gFixture.connection);
    gFixture.server.reset();
    std::system(("rm -rf '" + gFixture.dir + "'").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--tracks") == 0) {
            gTracks = std::strtoul(argv[i + 1], nullptr, 10);
            for (int j = i; j + 2 <= argc; ++j) argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    benchmark::Initialize(&argc, argv);
    try {
        setUp();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rdfdbd_bench: %s\n", error.what());
        return 1;
    }
    auto unit = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); };
    unit(benchmark::RegisterBenchmark("server/title", serverLookup, titleQuery));
    unit(benchmark::RegisterBenchmark("server/creator_title", serverLookup, creatorTitleQuery));
    unit(benchmark::RegisterBenchmark("loopback/round_trip", loopbackRoundTrip));
    unit(benchmark::RegisterBenchmark("sqlite/title", directLookup, gFixture.title));
    unit(benchmark::RegisterBenchmark("sqlite/creator_title", directLookup, gFixture.creatorTitle));

    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double roundTrip = reporter.microseconds["loopback/round_trip"];
    std::printf("\n%-14s %10s %10s %10s %8s\n", "lookup", "server us", "base us", "", "ratio");
    for (const char* lookup : {"title", "creator_title"}) {
        const double server = reporter.microseconds[std::string("server/") + lookup];
        const double direct = reporter.microseconds[std::string("sqlite/") + lookup];
        const double baseline = roundTrip + direct;
        std::printf("%-14s %10.1f %10.1f %10s %7.2fx  (baseline = round trip %.1f + sqlite %.1f; goal <= 2x)\n",
                    lookup, server, baseline, "", baseline > 0 ? server / baseline : 0.0, roundTrip, direct);
    }
    tearDown();
    benchmark::Shutdown();
    return 0;
}
