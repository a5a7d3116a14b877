// bench_rdfdb - the client layer next to a raw socket client, both against
// the same loopback server in this process, measured in the same run:
//   (a) round trips of a one-row select through RDFDB_Query, against a raw
//       client sending the same bytes and reading the same reply;
//   (b) rows per second of a 1000-row reply through RDFDB_QueryNext,
//       against a raw loop that receives the same bytes and scans for LF.
// The sides take turns, one exchange each (which goes first rotates), so
// load on the machine falls on all alike. A round is many turns and gives
// one ratio of the sides' total times; the spread of those ratios over the
// rounds is printed, with the median time of each side. The raw rows client
// reads with a 64 KiB buffer, as a program would that wants the rows fast;
// the figure with a 2 KiB buffer is printed beside it.
#include "vesmerlib.h"

#include "bench_report.h"
#include "loopback_listener.h"
#include "many_rows_reader.h"
#include "rdfdb/connection.h"
#include "rdfdb/socket.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const char TERMINATOR[] = " </>\n";
const char SELECT_COMMAND[] = "select ?a from foo where (<luid:4711> <dc:title> ?a)";
const char ONE_ROW_REPLY[] = "?a\t\n\"Song title\"\t\n#0\n";
const int WARM_UP_TURNS = 20;
const int ROUNDS = 21;
const double ROUND_TRIP_GOAL = 1.2; // at most, library time / raw time
const double ROWS_GOAL = 0.6;       // at least, library rows per second / raw rows per second

// Answers logins with "#0\n", the one-row select with ONE_ROW_REPLY and
// anything else with the many-row reply; one thread per connection.
class BenchServer {
public:
    BenchServer() : many_(manyRowsReply())
    {
        listener_ = listenOnLoopback(&port_);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~BenchServer()
    {
        stopping_ = true;
        SocketHandle wake = connectRaw(port_); // wakes the accept
        acceptor_.join();
        socketClose(wake);
        for (std::thread &t : workers_)
            t.join();
        socketClose(listener_);
    }
    uint16_t port() const
    {
        return port_;
    }
    const std::string &manyReply() const
    {
        return many_;
    }

    static SocketHandle connectRaw(uint16_t port)
    {
        SocketAddress address = {0, socketPortToNetwork(port)};
        socketResolveHost("127.0.0.1", &address.address);
        SocketHandle handle = socketOpenStream();
        socketConnect(handle, &address);
        return handle;
    }

private:
    void acceptLoop()
    {
        for (;;) {
            SocketHandle client = acceptConnection(listener_);
            if (stopping_ || client == NO_SOCKET) {
                if (client != NO_SOCKET)
                    socketClose(client);
                return;
            }
            workers_.emplace_back([this, client] { serve(client); });
        }
    }
    void serve(SocketHandle client)
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            long received = socketReceive(client, buffer, sizeof buffer);
            if (received <= 0)
                break;
            pending.append(buffer, static_cast<size_t>(received));
            size_t end;
            while ((end = pending.find(TERMINATOR)) != std::string::npos) {
                const std::string request = pending.substr(0, end);
                pending.erase(0, end + sizeof TERMINATOR - 1);
                if (request.compare(0, 6, "login ") == 0)
                    sendAll(client, "#0\n", 3);
                else if (request == SELECT_COMMAND)
                    sendAll(client, ONE_ROW_REPLY, sizeof ONE_ROW_REPLY - 1);
                else
                    sendAll(client, many_.data(), many_.size());
            }
        }
        socketClose(client);
    }

    std::string many_;
    SocketHandle listener_;
    uint16_t port_ = 0;
    volatile bool stopping_ = false;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

// Seconds one call of `exchange` takes; false in *ok when it failed.
template <typename Exchange> double timeOne(Exchange &exchange, bool *ok)
{
    auto start = std::chrono::steady_clock::now();
    if (!exchange())
        *ok = false;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of each side in each round: seconds[side][round].
typedef std::vector<std::vector<double>> RoundTimes;

// `rounds` rounds of `turns` turns, each turn one exchange of every side,
// after a few untimed turns that warm caches and the connection up.
RoundTimes timeInRounds(int rounds, int turns, std::vector<std::function<bool()>> sides, bool *ok)
{
    RoundTimes seconds(sides.size(), std::vector<double>(static_cast<size_t>(rounds), 0.0));
    for (int turn = -WARM_UP_TURNS; turn < rounds * turns; ++turn) {
        for (size_t i = 0; i < sides.size(); ++i) {
            size_t side = (static_cast<size_t>(turn + WARM_UP_TURNS) + i) % sides.size();
            double time = timeOne(sides[side], ok);
            if (turn >= 0)
                seconds[side][static_cast<size_t>(turn / turns)] += time;
        }
    }
    return seconds;
}

// Per round: seconds[numerator] / seconds[denominator].
Spread ratioSpread(const RoundTimes &seconds, size_t numerator, size_t denominator)
{
    std::vector<double> ratios;
    for (size_t round = 0; round < seconds[0].size(); ++round)
        ratios.push_back(seconds[numerator][round] / seconds[denominator][round]);
    return spreadOf(ratios);
}

// The median of one side's rounds, per exchange.
double medianEach(const RoundTimes &seconds, size_t side, int turns)
{
    return spreadOf(seconds[side]).median / turns;
}

// The raw client: one gather send, then receives until `replyLength` bytes
// arrived; returns the number of LF bytes seen.
int rawExchange(SocketHandle handle, const char *command, size_t replyLength, char *buffer, size_t capacity)
{
    socketSendTwo(handle, command, strlen(command), TERMINATOR, sizeof TERMINATOR - 1);
    return static_cast<int>(receiveCountingLines(handle, replyLength, buffer, capacity));
}

bool libraryRoundTrip(RdfdbConnection *connection)
{
    RdfdbResultRow *rows = nullptr;
    if (RDFDB_Query(connection, SELECT_COMMAND, RDFDB_QUERY_SINGLE_VARIABLE, &rows) != VL_OK)
        return false;
    RDFDB_DestroyQueryResult(rows);
    return true;
}

// Reads every row of the many-row reply (many_rows_reader.h).
long libraryManyRows(RdfdbConnection *connection)
{
    return readEveryRow(connection, MANY_ROWS_COMMAND);
}

} // namespace

int main()
{
    if (socketLayerStart() != 0) {
        fprintf(stderr, "socket layer does not start\n");
        return 1;
    }
    int status = 0;
    {
        BenchServer server;
        const RdfdbCredentials credentials = {"bench", "bench"};
        RdfdbConnection *connection = nullptr;
        if (RDFDB_Connect("127.0.0.1", server.port(), 0, &credentials, &connection) != VL_OK) {
            fprintf(stderr, "cannot connect to the bench server\n");
            return 1;
        }
        // The raw client uses the library connection's own socket, so both
        // sides meet the same server thread and the same TCP connection.
        SocketHandle raw = connection->socketHandle;
        std::vector<char> wideBuffer(64 * 1024), narrowBuffer(2 * 1024);

        bool ok = true;
        bool met = true;

        // (a) round trips
        const int tripTurns = 1000;
        RoundTimes trips = timeInRounds(ROUNDS, tripTurns,
                                        {[&] { return libraryRoundTrip(connection); },
                                         [&] {
                                             return rawExchange(raw, SELECT_COMMAND, sizeof ONE_ROW_REPLY - 1,
                                                                wideBuffer.data(), wideBuffer.size()) == 3;
                                         }},
                                        &ok);
        printf("(a) one-row select round trip: RDFDB_Query %.1f us, raw socket client %.1f us\n    ",
               medianEach(trips, 0, tripTurns) * 1e6, medianEach(trips, 1, tripTurns) * 1e6);
        met = printRatioAndVerdict(ratioSpread(trips, 0, 1), GOAL_AT_MOST, ROUND_TRIP_GOAL) && met;
        printf("\n");

        // (b) rows per second
        const size_t replyLength = server.manyReply().size();
        const int rowTurns = 200;
        RoundTimes replies =
            timeInRounds(ROUNDS, rowTurns,
                         {[&] { return libraryManyRows(connection) == MANY_ROWS + 1; },
                          [&] {
                              return rawExchange(raw, MANY_ROWS_COMMAND, replyLength, wideBuffer.data(),
                                                 wideBuffer.size()) == MANY_ROWS + 2;
                          },
                          [&] {
                              return rawExchange(raw, MANY_ROWS_COMMAND, replyLength, narrowBuffer.data(),
                                                 narrowBuffer.size()) == MANY_ROWS + 2;
                          }},
                         &ok);
        // Rows per second is rows / time, so the rate ratio is raw time / library time.
        const double rows = MANY_ROWS + 1;
        printf("(b) 1000-row reply: RDFDB_QueryNext %.2f M rows/s, raw recv + LF scan %.2f M rows/s "
               "(64 KiB buffer), %.2f M rows/s (2 KiB buffer)\n",
               rows / medianEach(replies, 0, rowTurns) / 1e6, rows / medianEach(replies, 1, rowTurns) / 1e6,
               rows / medianEach(replies, 2, rowTurns) / 1e6);
        printf("    against 64 KiB: ");
        met = printRatioAndVerdict(ratioSpread(replies, 1, 0), GOAL_AT_LEAST, ROWS_GOAL) && met;
        Spread narrow = ratioSpread(replies, 2, 0);
        printf(
            "\n    against 2 KiB:  ratio min/median/max %.2fx / %.2fx / %.2fx  (for comparison, no goal)\n",
            narrow.min, narrow.median, narrow.max);
        printf("all goals: %s (%d rounds)\n", met ? "met" : "missed", ROUNDS);
        if (!ok)
            status = 1;

        RDFDB_Disconnect(connection);
    }
    socketLayerStop();
    if (status != 0)
        fprintf(stderr, "a reply was not what the bench expected\n");
    return status;
}
