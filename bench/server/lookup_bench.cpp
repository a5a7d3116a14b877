// The column provider's two lookups, a track's title and its creators'
// titles, for random tracks of a synthetic 100,000-track catalogue, asked of
// a real rdfdbd over one connection. Beside them, in the same run, the two
// parts any server must pay: a bare loopback round trip to another process
// carrying the same request bytes and the same reply, and the same lookup
// done directly in-process with a prepared statement and the server's own
// page cache and mmap settings, on a copy of the server's SQLite file (the
// server holds its own file for itself).
//
// A minimal server, a process doing the direct lookup for each command and
// nothing else, is timed beside them, and the CPU time per lookup of both
// server processes is read from /proc. Within each round the four take turns
// in slices of a few dozen lookups over the same random tracks, so a change
// in machine load hits all of them alike; each round gives the ratios
// server / (round trip + direct lookup) and CPU of rdfdbd / of the minimal
// server. The spread of each ratio over the rounds is printed with its goal.
//
// Where the scheduler puts the processes matters more than anything the
// servers do: on this machine a server whose thread sits on another core
// than its client pays for waking an idle core twice per lookup, and one
// that shares its core with another program pays several times its CPU
// time; which server gets the better core is luck that lasts a whole run.
// So each round puts this process (the client and the direct lookups) and
// every server and peer on one CPU, the same for all, another one each
// round; --no-pin leaves the placement to the scheduler.
//
// rdfdbd_bench [--tracks N] [--rounds R] [--queries Q] [--no-pin]
#include "bench_lookups.h"
#include "bench_peer.h"
#include "bench_placement.h"
#include "bench_server.h"
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_report.h"
#include "catalogue_generator.h"
#include "sqlite_connection.h"
#include "sqlite_store.h"
#include "vocabulary.h"

namespace {

using Clock = std::chrono::steady_clock;

const double WALL_GOAL = 1.3; // at most, rdfdbd / (round trip + direct lookup)
const double CPU_GOAL = 1.3;  // at most, CPU per lookup of rdfdbd / of the minimal server

// Lookups per turn of each of the four measurements within a round.
const size_t SLICE = 50;

struct Settings {
    size_t tracks = 100000;
    size_t rounds = 21;
    size_t queries = 2000; // per lookup and round
    bool pin = true;
};

// Nanoseconds a process's threads have run so far.
double cpuNanoseconds(pid_t pid)
{
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream in(task.path() / "schedstat");
        double onCpu = 0;
        if (in >> onCpu)
            total += onCpu;
    }
    return total;
}

// The store opened as the server opens it, read-only.
sqlite3 *openStore(const std::string &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the store");
    sqlite3_exec(db, rdfdbd::CONNECTION_TUNING, nullptr, nullptr, nullptr);
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
}

int64_t benchDatabaseId(sqlite3 *db)
{
    sqlite3_stmt *find = prepare(db, "SELECT id FROM databases WHERE name = 'bench'");
    const int64_t id = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : 0;
    sqlite3_finalize(find);
    return id;
}

// The minimal server's work: the direct lookup on a connection of its own,
// the rows written as rdfdbd writes them (the catalogue's titles need no
// escapes).
struct DirectLookupServer {
    std::string path, sql, header;
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    int64_t databaseId = 0;

    std::string operator()(const std::string &command)
    {
        if (!db) {
            db = openStore(path);
            statement = prepare(db, sql);
            databaseId = benchDatabaseId(db);
        }
        const size_t start = command.find("(<") + 2;
        const std::string track = command.substr(start, command.find('>', start) - start);
        sqlite3_bind_int64(statement, 1, databaseId);
        sqlite3_bind_text(statement, 2, track.data(), static_cast<int>(track.size()), SQLITE_TRANSIENT);
        std::string reply = header;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            reply += '"';
            reply += reinterpret_cast<const char *>(sqlite3_column_text(statement, 1));
            reply += "\"\t\n";
        }
        sqlite3_reset(statement);
        return reply + "#0\n";
    }
};

struct Lookup {
    Lookup(const char *lookupName, std::string (*lookupCommand)(const std::string &))
        : name(lookupName), command(lookupCommand)
    {
    }
    const char *name;
    std::string (*command)(const std::string &track);
    std::string directSql;
    sqlite3_stmt *direct = nullptr;
    std::unique_ptr<Peer> canned;  // the server's reply, canned
    std::unique_ptr<Peer> minimal; // the direct lookup, and nothing else
    // Microseconds per query, one per round.
    std::vector<double> server, roundTrip, sqlite, minimalServer;
    // CPU microseconds per query of each server process, one per round.
    std::vector<double> serverCpu, minimalServerCpu;
};

class Bench {
public:
    explicit Bench(const Settings &settings) : settings_(settings)
    {
    }
    ~Bench()
    {
        tearDown();
    }

    void setUp()
    {
        char pattern[] = "/tmp/rdfdbd-bench-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        dir_ = pattern;
        const std::string catalogue = dir_ + "/catalogue.nt";
        const auto start = Clock::now();
        {
            std::ofstream out(catalogue);
            rdfdbd::writeSyntheticCatalogue(out, settings_.tracks, 42);
        }
        // rdfdbd keeps its file to itself while it runs: the direct lookups
        // read a copy made after it loaded the catalogue and stopped.
        server_ = std::make_unique<BenchServer>(
            std::vector<std::string>{"--data", dir_, "--load", "bench=" + catalogue});
        server_.reset();
        std::filesystem::copy_file(dir_ + "/rdfdbd.sqlite3", store());
        if (std::filesystem::exists(dir_ + "/rdfdbd.sqlite3-wal"))
            std::filesystem::copy_file(dir_ + "/rdfdbd.sqlite3-wal", store() + "-wal");
        server_ = std::make_unique<BenchServer>(std::vector<std::string>{"--data", dir_});
        std::printf("catalogue of %zu tracks generated and loaded in %.1f s\n", settings_.tracks,
                    std::chrono::duration<double>(Clock::now() - start).count());
        connection_ = connectTo(server_->port());
        sendAll(connection_, "login \"admin\" \"\" </>\n");
        readReply(connection_, reply_);
        lookups_.push_back({"title", titleCommand});
        lookups_.push_back({"creator_title", creatorTitleCommand});
        lookups_[0].directSql = directTitleSql('?');
        lookups_[1].directSql = directCreatorTitleSql('?');
        for (Lookup &lookup : lookups_) {
            // The loopback peer answers with the server's own reply to one of
            // the tracks, so both carry the same bytes each way.
            sendAll(connection_, lookup.command("luid:1"));
            readReply(connection_, reply_);
            const std::string canned = reply_;
            lookup.canned = std::make_unique<Peer>([canned](const std::string &) { return canned; });
            lookup.minimal = std::make_unique<Peer>(
                DirectLookupServer{store(), lookup.directSql, canned.substr(0, canned.find('\n') + 1)});
        }
        // Only now: a forked peer must not inherit an open SQLite connection.
        db_ = openStore(store());
        databaseId_ = benchDatabaseId(db_);
        for (Lookup &lookup : lookups_) {
            lookup.direct = prepare(db_, lookup.directSql);
            checkSameReplies(lookup);
        }
    }

    void run()
    {
        const std::vector<int> cpus = allowedCpus();
        for (size_t round = 0; round <= settings_.rounds; ++round) {
            if (settings_.pin && !cpus.empty())
                placeProcesses(cpus[round % cpus.size()]);
            const std::vector<std::string> tracks = randomTracks(round);
            for (Lookup &lookup : lookups_) {
                std::vector<std::string> commands;
                commands.reserve(tracks.size());
                for (const std::string &track : tracks)
                    commands.push_back(lookup.command(track));
                // The four take turns in slices of a few dozen lookups, so
                // that a change in the machine's load within the round falls
                // on all of them alike.
                double server = 0, serverCpu = 0, roundTrip = 0, sqlite = 0, minimal = 0, minimalCpu = 0;
                for (size_t first = 0; first < tracks.size(); first += SLICE) {
                    const size_t last = std::min(tracks.size(), first + SLICE);
                    const double serverCpuBefore = cpuNanoseconds(server_->pid());
                    server += timeServer(commands, first, last, lookup, round == 0);
                    serverCpu += cpuNanoseconds(server_->pid()) - serverCpuBefore;
                    roundTrip += timeRoundTrip(commands, first, last, lookup.canned->connection());
                    sqlite += timeDirect(tracks, first, last, lookup, round == 0);
                    const double minimalCpuBefore = cpuNanoseconds(lookup.minimal->pid());
                    minimal += timeRoundTrip(commands, first, last, lookup.minimal->connection());
                    minimalCpu += cpuNanoseconds(lookup.minimal->pid()) - minimalCpuBefore;
                }
                if (round == 0)
                    continue; // warms the caches of all
                lookup.server.push_back(perQuery(server));
                lookup.roundTrip.push_back(perQuery(roundTrip));
                lookup.sqlite.push_back(perQuery(sqlite));
                lookup.minimalServer.push_back(perQuery(minimal));
                lookup.serverCpu.push_back(perQuery(serverCpu));
                lookup.minimalServerCpu.push_back(perQuery(minimalCpu));
            }
        }
    }

    // Returns whether every goal is met.
    bool report() const
    {
        std::printf("%zu rounds of %zu random tracks per lookup (after one warm-up round); "
                    "microseconds per lookup, median round (best round)\n",
                    settings_.rounds, settings_.queries);
        std::printf("%s\n\n", settings_.pin ? "each round: the client and every server on one CPU, "
                                              "another one each round"
                                            : "placement left to the scheduler (--no-pin)");
        std::printf("%-14s %15s %15s %15s %15s\n", "lookup", "server", "round trip", "sqlite", "baseline");
        for (const Lookup &lookup : lookups_) {
            std::vector<double> baseline;
            for (size_t i = 0; i < lookup.server.size(); ++i)
                baseline.push_back(lookup.roundTrip[i] + lookup.sqlite[i]);
            std::printf("%-14s %6.1f (%6.1f) %6.1f (%6.1f) %6.1f (%6.1f) %6.1f (%6.1f)\n", lookup.name,
                        median(lookup.server), minimum(lookup.server), median(lookup.roundTrip),
                        minimum(lookup.roundTrip), median(lookup.sqlite), minimum(lookup.sqlite),
                        median(baseline), minimum(baseline));
        }
        std::printf("baseline = bare loopback round trip + direct SQLite lookup\n\n");
        std::printf("minimal server: a process that runs the direct lookup for each command and nothing "
                    "else; CPU microseconds per lookup of each server process, median round (best round)\n");
        bool met = true;
        for (const Lookup &lookup : lookups_) {
            std::printf("%-14s minimal server %6.1f (%6.1f) us wall; CPU rdfdbd %6.2f (%6.2f) us, minimal "
                        "server %6.2f (%6.2f) us\n",
                        lookup.name, median(lookup.minimalServer), minimum(lookup.minimalServer),
                        median(lookup.serverCpu), minimum(lookup.serverCpu), median(lookup.minimalServerCpu),
                        minimum(lookup.minimalServerCpu));
        }
        std::printf("\nratios per round, with their goals\n");
        for (const Lookup &lookup : lookups_) {
            std::vector<double> wall, cpu, versusMinimal;
            for (size_t i = 0; i < lookup.server.size(); ++i) {
                wall.push_back(lookup.server[i] / (lookup.roundTrip[i] + lookup.sqlite[i]));
                cpu.push_back(lookup.serverCpu[i] / lookup.minimalServerCpu[i]);
                versusMinimal.push_back(lookup.server[i] / lookup.minimalServer[i]);
            }
            std::printf("%-14s wall, rdfdbd / baseline:            ", lookup.name);
            met = printRatioAndVerdict(spreadOf(wall), GOAL_AT_MOST, WALL_GOAL) && met;
            std::printf("\n%-14s CPU, rdfdbd / minimal server:      ", lookup.name);
            met = printRatioAndVerdict(spreadOf(cpu), GOAL_AT_MOST, CPU_GOAL) && met;
            const Spread minimal = spreadOf(versusMinimal);
            std::printf(
                "\n%-14s wall, rdfdbd / minimal server:     ratio min/median/max %.2fx / %.2fx / %.2fx  "
                "(no goal)\n",
                lookup.name, minimal.min, minimal.median, minimal.max);
        }
        std::printf("all goals: %s\n", met ? "met" : "missed");
        return met;
    }

private:
    // The client and the servers take turns, so one CPU serves them all
    // without their competing for it.
    void placeProcesses(int cpu)
    {
        pinTask(0, cpu);
        pinProcess(server_->pid(), cpu);
        for (const Lookup &lookup : lookups_) {
            pinProcess(lookup.canned->pid(), cpu);
            pinProcess(lookup.minimal->pid(), cpu);
        }
    }

    // The direct lookups' copy of the server's store.
    std::string store() const
    {
        return dir_ + "/direct.sqlite3";
    }

    std::vector<std::string> randomTracks(size_t round) const
    {
        std::mt19937 random(static_cast<uint32_t>(round + 1));
        std::vector<std::string> tracks;
        for (size_t i = 0; i < settings_.queries; ++i)
            tracks.push_back("luid:" + std::to_string(random() % settings_.tracks + 1));
        return tracks;
    }

    // The minimal server must say what rdfdbd says, byte for byte.
    void checkSameReplies(const Lookup &lookup)
    {
        std::string expected;
        for (const std::string &track : randomTracks(1000)) {
            const std::string command = lookup.command(track);
            sendAll(connection_, command);
            readReply(connection_, expected);
            sendAll(lookup.minimal->connection(), command);
            readReply(lookup.minimal->connection(), reply_);
            if (reply_ != expected)
                throw std::runtime_error(std::string("the minimal server differs from rdfdbd for ") +
                                         lookup.name + " of " + track);
        }
    }

    // Each returns the nanoseconds that commands [first, last) took.
    double timeServer(const std::vector<std::string> &commands, size_t first, size_t last,
                      const Lookup &lookup, bool check)
    {
        const auto start = Clock::now();
        for (size_t i = first; i < last; ++i) {
            sendAll(connection_, commands[i]);
            if (readReply(connection_, reply_) < 1 && check)
                throw std::runtime_error(std::string("no value from the server for ") + lookup.name);
        }
        return nanosecondsSince(start);
    }

    double timeRoundTrip(const std::vector<std::string> &commands, size_t first, size_t last, int fd)
    {
        const auto start = Clock::now();
        for (size_t i = first; i < last; ++i) {
            sendAll(fd, commands[i]);
            readReply(fd, reply_);
        }
        return nanosecondsSince(start);
    }

    double timeDirect(const std::vector<std::string> &tracks, size_t first, size_t last, const Lookup &lookup,
                      bool check)
    {
        sqlite3_stmt *statement = lookup.direct;
        const auto start = Clock::now();
        for (size_t i = first; i < last; ++i) {
            const std::string &track = tracks[i];
            sqlite3_bind_int64(statement, 1, databaseId_);
            sqlite3_bind_text(statement, 2, track.data(), static_cast<int>(track.size()), SQLITE_TRANSIENT);
            int rows = 0;
            while (sqlite3_step(statement) == SQLITE_ROW) {
                reply_.assign(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
                ++rows;
            }
            sqlite3_reset(statement);
            if (rows < 1 && check)
                throw std::runtime_error(std::string("no value from SQLite for ") + lookup.name);
        }
        return nanosecondsSince(start);
    }

    double perQuery(double nanoseconds) const
    {
        return nanoseconds / 1000.0 / static_cast<double>(settings_.queries);
    }
    static double nanosecondsSince(Clock::time_point start)
    {
        return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    static double median(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    static double minimum(const std::vector<double> &values)
    {
        return *std::min_element(values.begin(), values.end());
    }

    void tearDown()
    {
        for (Lookup &lookup : lookups_) {
            sqlite3_finalize(lookup.direct);
            lookup.canned.reset();
            lookup.minimal.reset();
        }
        lookups_.clear();
        if (db_)
            sqlite3_close(db_);
        db_ = nullptr;
        if (connection_ >= 0)
            close(connection_);
        connection_ = -1;
        server_.reset();
        if (!dir_.empty())
            std::system(("rm -rf '" + dir_ + "'").c_str());
        dir_.clear();
    }

    Settings settings_;
    std::string dir_;
    std::unique_ptr<BenchServer> server_;
    int connection_ = -1;
    sqlite3 *db_ = nullptr;
    int64_t databaseId_ = 0;
    std::vector<Lookup> lookups_;
    std::string reply_;
};

bool parseSettings(int argc, char **argv, Settings &settings)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-pin") == 0) {
            settings.pin = false;
            continue;
        }
        size_t *target = nullptr;
        if (std::strcmp(argv[i], "--tracks") == 0)
            target = &settings.tracks;
        else if (std::strcmp(argv[i], "--rounds") == 0)
            target = &settings.rounds;
        else if (std::strcmp(argv[i], "--queries") == 0)
            target = &settings.queries;
        if (!target || i + 1 >= argc)
            return false;
        *target = std::strtoul(argv[++i], nullptr, 10);
        if (*target == 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    Settings settings;
    if (!parseSettings(argc, argv, settings)) {
        std::fprintf(stderr, "usage: rdfdbd_bench [--tracks N] [--rounds R] [--queries Q] [--no-pin]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    // The direct lookups and the minimal server (forked from here) take the
    // SQLite settings rdfdbd takes.
    rdfdbd::configureSqlite();
    try {
        Bench bench(settings);
        bench.setUp();
        bench.run();
        bench.report();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "rdfdbd_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
