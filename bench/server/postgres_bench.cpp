// rdfdbd on PostgreSQL, measured in one run against its baselines.
//
// Lookups: the column provider's two lookups (a track's title, its
// creators' titles) for random tracks of a synthetic catalogue, asked over
// one connection of
//   - rdfdbd on PostgreSQL (rdfdbd reaches the server over a unix socket),
//   - rdfdbd on SQLite (the default store),
//   - PostgreSQL directly through libpq: the same lookup as one prepared
//     statement over the same unix socket,
//   - and a bare loopback round trip to a peer process carrying the same
//     request and reply bytes.
// The floor of any front end is the direct lookup plus the bare round trip.
// The four take turns over the same tracks in each round; each round gives
// the ratios rdfdbd-on-PostgreSQL / floor and rdfdbd-on-PostgreSQL / rdfdbd-
// on-SQLite, printed with their spread. As in rdfdbd_bench, each round puts
// this process, every server and peer and PostgreSQL's processes on one
// CPU, another one each round (--no-pin leaves them to the scheduler).
//
// Throughput: title lookups per second from 64 concurrent clients, first to
// one rdfdbd on the primary, then split over two rdfdbd that send their
// selects to one streaming replica.
//
// rdfdbd_postgres_bench [--tracks N] [--rounds R] [--queries Q] [--clients C] [--seconds S] [--no-pin]
#include "bench_lookups.h"
#include "bench_peer.h"
#include "bench_placement.h"
#include "bench_server.h"
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench_report.h"
#include "catalogue_generator.h"
#include "postgres_cluster.h"
#include "vocabulary.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
    size_t tracks = 100000;
    size_t rounds = 7;
    size_t queries = 1000; // per lookup, store and round
    size_t clients = 64;
    double seconds = 3;
    bool pin = true;
};

constexpr double GOAL = 1.3; // at most, rdfdbd on PostgreSQL / (direct lookup + bare round trip)

// One protocol connection, logged in.
class Client {
public:
    explicit Client(uint16_t port) : fd_(connectTo(port))
    {
        ask("login \"admin\" \"\" </>\n");
    }
    ~Client()
    {
        close(fd_);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // Sends the command and reads its reply; returns the value rows.
    int ask(const std::string &command)
    {
        sendAll(fd_, command);
        return readReply(fd_, reply_);
    }
    // The last reply, whole.
    const std::string &reply() const
    {
        return reply_;
    }

private:
    int fd_;
    std::string reply_;
};

// rdfdbd with 16 workers, for the 64 clients of the throughput part.
class Server : public BenchServer {
public:
    explicit Server(std::vector<std::string> args) : BenchServer(withWorkers(std::move(args)))
    {
    }

private:
    static std::vector<std::string> withWorkers(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--workers", "16"});
        return args;
    }
};

// Both lookups as prepared statements on one libpq connection.
class DirectLookup {
public:
    explicit DirectLookup(const std::string &uri) : connection_(PQconnectdb(uri.c_str()))
    {
        if (PQstatus(connection_) != CONNECTION_OK)
            throw std::runtime_error(PQerrorMessage(connection_));
        PGresult *id = PQexec(connection_, "SELECT id FROM databases WHERE name = 'bench'");
        database_ = PQntuples(id) == 1 ? PQgetvalue(id, 0, 0) : "0";
        PQclear(id);
        prepare("title", directTitleSql('$'));
        prepare("creator_title", directCreatorTitleSql('$'));
    }
    ~DirectLookup()
    {
        PQfinish(connection_);
    }

    int run(const char *statement, const std::string &track)
    {
        const char *values[] = {database_.c_str(), track.c_str()};
        PGresult *result = PQexecPrepared(connection_, statement, 2, values, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_TUPLES_OK)
            throw std::runtime_error(PQresultErrorMessage(result));
        const int rows = PQntuples(result);
        // Read what rdfdbd reads, so both pay for the same bytes.
        size_t bytes = 0;
        for (int row = 0; row < rows; ++row)
            bytes += static_cast<size_t>(PQgetlength(result, row, 1));
        PQclear(result);
        return rows + static_cast<int>(bytes & 0);
    }

private:
    void prepare(const char *name, const std::string &sql)
    {
        PGresult *result = PQprepare(connection_, name, sql.c_str(), 2, nullptr);
        if (PQresultStatus(result) != PGRES_COMMAND_OK)
            throw std::runtime_error(PQresultErrorMessage(result));
        PQclear(result);
    }

    PGconn *connection_;
    std::string database_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

template <typename Run> double microsecondsPerQuery(const std::vector<std::string> &tracks, Run run)
{
    const auto start = Clock::now();
    for (const std::string &track : tracks)
        run(track);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
           static_cast<double>(tracks.size());
}

// Title lookups per second from `clients` threads spread over the ports.
double selectsPerSecond(const std::vector<uint16_t> &ports, const Settings &settings)
{
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> done{0};
    std::atomic<int> failures{0};
    // The clients connect and log in one after another: the server limits
    // the connections from one address that have not logged in yet.
    std::vector<std::unique_ptr<Client>> clients;
    for (size_t i = 0; i < settings.clients; ++i)
        clients.push_back(std::make_unique<Client>(ports[i % ports.size()]));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < settings.clients; ++i) {
        threads.emplace_back([&, i] {
            try {
                Client &client = *clients[i];
                std::mt19937 random(static_cast<uint32_t>(i + 1));
                std::uniform_int_distribution<size_t> pick(1, settings.tracks);
                while (!go.load())
                    std::this_thread::yield();
                uint64_t count = 0;
                while (!stop.load()) {
                    client.ask(titleCommand("luid:" + std::to_string(pick(random))));
                    ++count;
                }
                done += count;
            } catch (const std::exception &error) {
                if (failures++ == 0)
                    std::fprintf(stderr, "client: %s\n", error.what());
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // every client connected
    const auto start = Clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(settings.seconds));
    stop = true;
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::thread &thread : threads)
        thread.join();
    if (failures > 0)
        throw std::runtime_error("clients failed");
    return static_cast<double>(done.load()) / elapsed;
}

Settings parseSettings(int argc, char **argv)
{
    Settings settings;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--no-pin") {
            settings.pin = false;
            --i;
            continue;
        }
        if (i + 1 == argc)
            throw std::invalid_argument("a value must follow " + name);
        const double value = std::atof(argv[i + 1]);
        if (name == "--tracks")
            settings.tracks = static_cast<size_t>(value);
        else if (name == "--rounds")
            settings.rounds = static_cast<size_t>(value);
        else if (name == "--queries")
            settings.queries = static_cast<size_t>(value);
        else if (name == "--clients")
            settings.clients = static_cast<size_t>(value);
        else if (name == "--seconds")
            settings.seconds = value;
        else
            throw std::invalid_argument("unknown option " + name);
    }
    if (settings.tracks < 10 || settings.rounds < 1 || settings.queries < 1 || settings.clients < 1)
        throw std::invalid_argument("--tracks >= 10, --rounds, --queries and --clients >= 1");
    return settings;
}

int run(const Settings &settings)
{
    const std::string missing = rdfdbd::test::PostgresCluster::missingBinaries();
    if (!missing.empty()) {
        std::printf("skipped: %s\n", missing.c_str());
        return 0;
    }
    char dirPattern[] = "/tmp/rdfdbd-pgbench-XXXXXX";
    if (!mkdtemp(dirPattern))
        throw std::runtime_error("mkdtemp failed");
    const std::string dir = dirPattern;
    const std::string catalogue = dir + "/catalogue.nt";
    {
        std::ofstream out(catalogue);
        rdfdbd::writeSyntheticCatalogue(out, settings.tracks, 1);
    }

    rdfdbd::test::PostgresCluster cluster;
    cluster.createDatabase("bench");
    const std::string uri = cluster.uri("bench");
    std::printf("catalogue: %zu tracks\n", settings.tracks);
    auto loadStart = Clock::now();
    auto postgres =
        std::make_unique<Server>(std::vector<std::string>{"--store", uri, "--load", "bench=" + catalogue});
    std::printf("load into PostgreSQL: %.1f s\n",
                std::chrono::duration<double>(Clock::now() - loadStart).count());
    loadStart = Clock::now();
    Server sqlite({"--data", dir + "/sqlite", "--load", "bench=" + catalogue});
    std::printf("load into SQLite:     %.1f s\n",
                std::chrono::duration<double>(Clock::now() - loadStart).count());
    Client onPostgres(postgres->port());
    Client onSqlite(sqlite.port());
    struct Lookup {
        const char *name;
        std::string (*command)(const std::string &);
        const char *statement;
        std::unique_ptr<Peer> canned; // answers every command with one of rdfdbd's replies
        std::vector<double> server, sqliteServer, direct, roundTrip, ratioFloor, ratioSqlite;
    } lookups[] = {{"title", titleCommand, "title", nullptr, {}, {}, {}, {}, {}, {}},
                   {"creator title", creatorTitleCommand, "creator_title", nullptr, {}, {}, {}, {}, {}, {}}};
    // The peers are forked before this process holds a libpq connection.
    for (Lookup &lookup : lookups) {
        onPostgres.ask(lookup.command("luid:1"));
        const std::string canned = onPostgres.reply();
        lookup.canned = std::make_unique<Peer>([canned](const std::string &) { return canned; });
    }
    DirectLookup direct(uri);
    // This process, both servers, the peers and PostgreSQL's processes.
    auto place = [&](const std::vector<int> &cpus) {
        placeTask(0, cpus);
        placeProcess(postgres->pid(), cpus);
        placeProcess(sqlite.pid(), cpus);
        for (const Lookup &lookup : lookups)
            placeProcess(lookup.canned->pid(), cpus);
        std::istringstream pids(cluster.sql("SELECT string_agg(pid::text, ' ') FROM pg_stat_activity"));
        for (pid_t pid; pids >> pid;)
            placeProcess(pid, cpus);
    };
    const std::vector<int> cpus = allowedCpus();

    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(1, settings.tracks);
    std::string peerReply;
    for (size_t round = 0; round <= settings.rounds; ++round) {
        if (settings.pin && !cpus.empty())
            place({cpus[round % cpus.size()]});
        std::vector<std::string> tracks;
        for (size_t i = 0; i < settings.queries; ++i)
            tracks.push_back("luid:" + std::to_string(pick(random)));
        for (Lookup &lookup : lookups) {
            std::vector<std::string> commands;
            for (const std::string &track : tracks)
                commands.push_back(lookup.command(track));
            // The baseline must find what the server finds.
            for (size_t i = 0; round == 0 && i < std::min<size_t>(tracks.size(), 20); ++i)
                if (direct.run(lookup.statement, tracks[i]) != onPostgres.ask(commands[i]))
                    throw std::runtime_error(std::string("the direct lookup disagrees: ") + lookup.name);
            size_t next = 0;
            const double server =
                microsecondsPerQuery(tracks, [&](const std::string &) { onPostgres.ask(commands[next++]); });
            next = 0;
            const double sqliteServer =
                microsecondsPerQuery(tracks, [&](const std::string &) { onSqlite.ask(commands[next++]); });
            const double directLookup = microsecondsPerQuery(
                tracks, [&](const std::string &track) { direct.run(lookup.statement, track); });
            next = 0;
            const int peer = lookup.canned->connection();
            const double roundTrip = microsecondsPerQuery(tracks, [&](const std::string &) {
                sendAll(peer, commands[next++]);
                readReply(peer, peerReply);
            });
            if (round == 0)
                continue; // warm-up: caches, generic plans
            lookup.server.push_back(server);
            lookup.sqliteServer.push_back(sqliteServer);
            lookup.direct.push_back(directLookup);
            lookup.roundTrip.push_back(roundTrip);
            lookup.ratioFloor.push_back(server / (directLookup + roundTrip));
            lookup.ratioSqlite.push_back(server / sqliteServer);
        }
    }
    if (settings.pin && !cpus.empty())
        place(cpus);
    std::printf("\nlookups, µs per query (median of %zu rounds of %zu)%s\n", settings.rounds,
                settings.queries,
                settings.pin ? "; each round: this process, the servers, the peer and PostgreSQL on one CPU"
                             : "; placement left to the scheduler (--no-pin)");
    std::printf("%-14s %12s %12s %12s %12s %12s\n", "lookup", "rdfdbd/pg", "rdfdbd/sqlite", "libpq direct",
                "round trip", "floor");
    for (const Lookup &lookup : lookups) {
        std::vector<double> floor;
        for (size_t i = 0; i < lookup.server.size(); ++i)
            floor.push_back(lookup.direct[i] + lookup.roundTrip[i]);
        std::printf("%-14s %12.1f %12.1f %12.1f %12.1f %12.1f\n", lookup.name, median(lookup.server),
                    median(lookup.sqliteServer), median(lookup.direct), median(lookup.roundTrip),
                    median(floor));
    }
    std::printf("floor = the direct libpq lookup + a bare loopback round trip with the same bytes\n");
    bool goalMet = true;
    for (const Lookup &lookup : lookups) {
        std::printf("%-14s rdfdbd on PostgreSQL / floor: ", lookup.name);
        goalMet = printRatioAndVerdict(spreadOf(lookup.ratioFloor), GOAL_AT_MOST, GOAL) && goalMet;
        const Spread sqlite = spreadOf(lookup.ratioSqlite);
        std::printf("\n%-14s rdfdbd on PostgreSQL / on SQLite: ratio min/median/max %.2fx / %.2fx / %.2fx  "
                    "(no goal)\n",
                    lookup.name, sqlite.min, sqlite.median, sqlite.max);
    }
    std::printf("goal: rdfdbd on PostgreSQL within %.1fx of its floor: %s\n", GOAL,
                goalMet ? "met" : "missed");

    // Throughput with many clients.
    const double onePrimary = selectsPerSecond({postgres->port()}, settings);
    postgres.reset();
    cluster.startReplica();
    cluster.waitForReplay("bench");
    const std::vector<std::string> replicated{"--store", uri, "--read-replica", cluster.replicaUri("bench")};
    Server first(replicated);
    Server second(replicated);
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // the replicas are seen
    const double twoWithReplica = selectsPerSecond({first.port(), second.port()}, settings);
    std::printf("\nselects per second, %zu clients, %.0f s\n", settings.clients, settings.seconds);
    std::printf("one rdfdbd on the primary:         %10.0f\n", onePrimary);
    std::printf("two rdfdbd with one read replica:  %10.0f\n", twoWithReplica);
    std::printf("throughput ratio (two+replica / one): %.2fx\n", twoWithReplica / onePrimary);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(parseSettings(argc, argv));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "rdfdbd_postgres_bench: %s\n", error.what());
        return 1;
    }
}
