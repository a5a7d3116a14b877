// bench_rdfdb - the client layer next to a raw socket client, both against
// the same loopback server in this process, measured in the same run:
//   (a) round trips of a one-row select through RDFDB_Query, against a raw
//       client sending the same bytes and reading the same reply;
//   (b) rows per second of a 1000-row reply through RDFDB_QueryNext,
//       against a raw loop that receives the same bytes and scans for LF.
// Each side runs in alternating rounds; the best round of each counts.
#include "vesmerlib.h"

#include "loopback_listener.h"
#include "rdfdb/connection.h"
#include "rdfdb/socket.h"

#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

const char terminator[] = " </>\n";
const char selectCommand[] = "select ?a from foo where (<luid:4711> <dc:title> ?a)";
const char oneRowReply[] = "?a\t\n\"Song title\"\t\n#0\n";
const char manyRowsCommand[] = "select ?s ?t from foo where (?s <dc:title> ?t)";
const int manyRows = 1000;
const int rounds = 5;

std::string manyRowsReply()
{
    std::string reply = "?s\t?t\t\n";
    for (int i = 0; i < manyRows; ++i)
        reply += "<luid:" + std::to_string(100000 + i) + ">\t\"Title number " + std::to_string(i) + "\"\t\n";
    return reply + "#0\n";
}

// Answers logins with "#0\n", the one-row select with oneRowReply and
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
        SocketHandle wake = connectRaw(port_);      // wakes the accept
        acceptor_.join();
        socketClose(wake);
        for (std::thread &t : workers_)
            t.join();
        socketClose(listener_);
    }
    uint16_t port() const { return port_; }
    const std::string &manyReply() const { return many_; }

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
            while ((end = pending.find(terminator)) != std::string::npos) {
                const std::string request = pending.substr(0, end);
                pending.erase(0, end + sizeof terminator - 1);
                if (request.compare(0, 6, "login ") == 0)
                    sendAll(client, "#0\n", 3);
                else if (request == selectCommand)
                    sendAll(client, oneRowReply, sizeof oneRowReply - 1);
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

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The raw client: one gather send, then receives until `replyLength` bytes
// arrived; returns the number of LF bytes seen.
int rawExchange(SocketHandle handle, const char *command, size_t replyLength, char *buffer, size_t capacity)
{
    socketSendTwo(handle, command, strlen(command), terminator, sizeof terminator - 1);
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

bool libraryRoundTrips(RdfdbConnection *connection, int count)
{
    for (int i = 0; i < count; ++i) {
        RdfdbResultRow *rows = nullptr;
        if (RDFDB_Query(connection, selectCommand, 1, &rows) != VL_OK)
            return false;
        RDFDB_DestroyQueryResult(rows);
    }
    return true;
}

// Reads every row of the many-row reply as the metadata layer does: the
// header row first, then each row into an array of the header's count.
long libraryManyRows(RdfdbConnection *connection)
{
    int count = 0;
    Data *row = nullptr;
    if (RDFDB_QueryOpen(connection, manyRowsCommand, 2, &count, &row) != VL_OK)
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

        // (a) round trips
        const int trips = 1000;
        double bestLibrary = 1e9, bestRaw = 1e9;
        for (int round = 0; round < rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            if (!libraryRoundTrips(connection, trips))
                status = 1;
            bestLibrary = std::min(bestLibrary, secondsSince(start) / trips);
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < trips; ++i)
                if (rawExchange(raw, selectCommand, sizeof oneRowReply - 1, rawBuffer.data(), rawBuffer.size()) != 3)
                    status = 1;
            bestRaw = std::min(bestRaw, secondsSince(start) / trips);
        }
        double ratioA = bestLibrary / bestRaw;
        printf("(a) one-row select round trip: RDFDB_Query %.1f us, raw socket client %.1f us, "
               "ratio %.2fx (goal: within 1.2x) %s\n",
               bestLibrary * 1e6, bestRaw * 1e6, ratioA, ratioA <= 1.2 ? "met" : "MISSED");

        // (b) rows per second
        const int replies = 50;
        const size_t replyLength = server.manyReply().size();
        bestLibrary = 1e9;
        bestRaw = 1e9;
        for (int round = 0; round < rounds; ++round) {
            auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < replies; ++i)
                if (libraryManyRows(connection) != manyRows + 1)
                    status = 1;
            bestLibrary = std::min(bestLibrary, secondsSince(start));
            start = std::chrono::steady_clock::now();
            for (int i = 0; i < replies; ++i)
                if (rawExchange(raw, manyRowsCommand, replyLength, rawBuffer.data(), rawBuffer.size()) != manyRows + 2)
                    status = 1;
            bestRaw = std::min(bestRaw, secondsSince(start));
        }
        double rowsLibrary = replies * (manyRows + 1) / bestLibrary;
        double rowsRaw = replies * (manyRows + 1) / bestRaw;
        double ratioB = rowsLibrary / rowsRaw;
        printf("(b) 1000-row reply: RDFDB_QueryNext %.2f M rows/s, raw recv (2 KiB) + LF scan "
               "%.2f M rows/s, ratio %.2fx (goal: at least 0.3x) %s\n",
               rowsLibrary / 1e6, rowsRaw / 1e6, ratioB, ratioB >= 0.3 ? "met" : "MISSED");

        RDFDB_Disconnect(connection);
    }
    socketLayerStop();
    if (status != 0)
        fprintf(stderr, "a reply was not what the bench expected\n");
    return status;
}
