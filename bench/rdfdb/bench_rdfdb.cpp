// bench_rdfdb - the client layer next to a raw socket client, both against
// the same loopback server in this process, measured in the same run:
//   (a) round trips of a one-row select through RDFDB_Query, against a raw
//       client sending the same bytes and reading the same reply;
//   (b) rows per second of a 1000-row reply through RDFDB_QueryNext,
//       against a raw loop that receives the same bytes and scans for LF.
// The two sides take turns, one exchange each (which goes first alternates),
// so load on the machine falls on both alike. Each turn gives one ratio of
// the two times; the median of those ratios is printed, with the median
// time of each side.
#include "vesmerlib.h"

#include "loopback_listener.h"
#include "rdfdb/connection.h"
#include "rdfdb/socket.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const char TERMINATOR[] = " </>\n";
const char SELECT_COMMAND[] = "select ?a from foo where (<luid:4711> <dc:title> ?a)";
const char ONE_ROW_REPLY[] = "?a\t\n\"Song title\"\t\n#0\n";
const char MANY_ROWS_COMMAND[] = "select ?s ?t from foo where (?s <dc:title> ?t)";
const int MANY_ROWS = 1000;
const int WARM_UP_TURNS = 20;

std::string manyRowsReply()
{
    std::string reply = "?s\t?t\t\n";
    for (int i = 0; i < MANY_ROWS; ++i)
        reply += "<luid:" + std::to_string(100000 + i) + ">\t\"Title number " + std::to_string(i) + "\"\t\n";
    return reply + "#0\n";
}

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The times of both sides, turn by turn.
struct PairedTimes {
    std::vector<double> library;
    std::vector<double> raw;

    double libraryMedian() const
    {
        return median(library);
    }
    double rawMedian() const
    {
        return median(raw);
    }
    // The median over the turns of library time / raw time.
    double ratioMedian() const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < library.size(); ++i)
            ratios.push_back(library[i] / raw[i]);
        return median(ratios);
    }
};

// Seconds one call of `exchange` takes; false in *ok when it failed.
template <typename Exchange> double timeOne(Exchange exchange, bool *ok)
{
    auto start = std::chrono::steady_clock::now();
    if (!exchange())
        *ok = false;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `turns` turns of one library exchange and one raw exchange, after a few
// untimed turns that warm caches and the connection up.
template <typename Library, typename Raw>
PairedTimes timeInTurns(int turns, Library library, Raw raw, bool *ok)
{
    PairedTimes times;
    for (int turn = -WARM_UP_TURNS; turn < turns; ++turn) {
        double libraryTime, rawTime;
        if (turn % 2 == 0) {
            libraryTime = timeOne(library, ok);
            rawTime = timeOne(raw, ok);
        } else {
            rawTime = timeOne(raw, ok);
            libraryTime = timeOne(library, ok);
        }
        if (turn >= 0) {
            times.library.push_back(libraryTime);
            times.raw.push_back(rawTime);
        }
    }
    return times;
}

// The raw client: one gather send, then receives until `replyLength` bytes
// arrived; returns the number of LF bytes seen.
int rawExchange(SocketHandle handle, const char *command, size_t replyLength, char *buffer, size_t capacity)
{
    socketSendTwo(handle, command, strlen(command), TERMINATOR, sizeof TERMINATOR - 1);
    size_t total = 0;
    int lines = 0;
    while (total < replyLength) {
        long received = socketReceive(handle, buffer, capacity);
        if (received <= 0)
            return -1;
        for (const char *p = buffer, *end = buffer + received;
             (p = static_cast<const char *>(memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
            ++lines;
        total += static_cast<size_t>(received);
    }
    return lines;
}

bool libraryRoundTrip(RdfdbConnection *connection)
{
    RdfdbResultRow *rows = nullptr;
    if (RDFDB_Query(connection, SELECT_COMMAND, RDFDB_QUERY_SINGLE_VARIABLE, &rows) != VL_OK)
        return false;
    RDFDB_DestroyQueryResult(rows);
    return true;
}

// Reads every row of the many-row reply as the metadata layer does: the
// header row first, then each row into an array of the header's count.
long libraryManyRows(RdfdbConnection *connection)
{
    int count = 0;
    Data *row = nullptr;
    if (RDFDB_QueryOpen(connection, MANY_ROWS_COMMAND, RDFDB_QUERY_GENERAL, &count, &row) != VL_OK)
        return -1;
    long rows = 1;
    ResultCode result;
    while ((result = RDFDB_QueryNext(connection, &count, &row)) == VL_OK) {
        VL_DestroyDataArrayMembers(row, count);
        ++rows;
    }
    VL_DestroyDataArray(row, 0);
    return result == RDFDB_E_NO_MORE_RESULTS ? rows : -1;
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
        std::vector<char> rawBuffer(2048);

        bool ok = true;

        // (a) round trips
        PairedTimes trips = timeInTurns(
            2000, [&] { return libraryRoundTrip(connection); },
            [&] {
                return rawExchange(raw, SELECT_COMMAND, sizeof ONE_ROW_REPLY - 1, rawBuffer.data(),
                                   rawBuffer.size()) == 3;
            },
            &ok);
        double ratioA = trips.ratioMedian();
        printf("(a) one-row select round trip: RDFDB_Query %.1f us, raw socket client %.1f us, "
               "ratio %.2fx (goal: within 1.2x) %s\n",
               trips.libraryMedian() * 1e6, trips.rawMedian() * 1e6, ratioA,
               ratioA <= 1.2 ? "met" : "MISSED");

        // (b) rows per second
        const size_t replyLength = server.manyReply().size();
        PairedTimes replies = timeInTurns(
            300, [&] { return libraryManyRows(connection) == MANY_ROWS + 1; },
            [&] {
                return rawExchange(raw, MANY_ROWS_COMMAND, replyLength, rawBuffer.data(), rawBuffer.size()) ==
                       MANY_ROWS + 2;
            },
            &ok);
        // Rows per second is rows / time, so the rate ratio is raw time / library time.
        double ratioB = 1 / replies.ratioMedian();
        printf("(b) 1000-row reply: RDFDB_QueryNext %.2f M rows/s, raw recv (2 KiB) + LF scan "
               "%.2f M rows/s, ratio %.2fx (goal: at least 0.3x) %s\n",
               (MANY_ROWS + 1) / replies.libraryMedian() / 1e6, (MANY_ROWS + 1) / replies.rawMedian() / 1e6,
               ratioB, ratioB >= 0.3 ? "met" : "MISSED");
        if (!ok)
            status = 1;

        RDFDB_Disconnect(connection);
    }
    socketLayerStop();
    if (status != 0)
        fprintf(stderr, "a reply was not what the bench expected\n");
    return status;
}
