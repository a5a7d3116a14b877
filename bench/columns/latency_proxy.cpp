// latency_proxy.cpp - a loopback TCP proxy that holds every byte for a chosen
// delay in each direction, so that a benchmark on this machine sees a server
// as far away as one across a LAN or a VPN.
//
//   latency_proxy TARGET-PORT...
// For each target port (a server on 127.0.0.1) it listens on an ephemeral
// port of 127.0.0.1 and prints that port, one line per target in their
// order; then the port of its control, where each line "MS\n" (0 to 1000)
// sets the delay per direction for every byte received from then on and is
// answered "ok\n". It starts with no delay. Bounded: loopback only, at most
// 32 connections at a time, at most 1 MiB held per direction (it stops
// reading until the bytes held have gone out), and it exits after 15
// minutes whatever happens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int MAX_DELAY_MS = 1000;
const int MAX_CONNECTIONS = 32;
const size_t MAX_HELD_BYTES = 1 << 20;
const unsigned LIFETIME_SECONDS = 15 * 60;

std::atomic<int> delayMs{0};
std::atomic<int> openConnections{0};

int listenOnLoopback(unsigned short *port)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return -1;
    *port = ntohs(address.sin_port);
    return listener;
}

int connectToLoopback(unsigned short port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

void noDelay(int fd)
{
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

bool sendAll(int fd, const char *bytes, size_t length)
{
    while (length > 0) {
        ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

struct Held {
    Clock::time_point due;
    std::string bytes;
};

// The two sockets of one proxied connection, closed when both directions
// have ended.
struct Pair {
    int client;
    int server;
    ~Pair()
    {
        close(client);
        close(server);
        --openConnections;
    }
};

// Moves the bytes of one direction, each chunk sent when its delay is over;
// the end of the source is passed on once everything before it has gone.
void carry(std::shared_ptr<Pair> /*keptOpenUntilBothEnd*/, int from, int to)
{
    std::deque<Held> held;
    size_t heldBytes = 0;
    bool sourceEnded = false;
    char buffer[16384];
    for (;;) {
        Clock::time_point now = Clock::now();
        while (!held.empty() && held.front().due <= now) {
            if (!sendAll(to, held.front().bytes.data(), held.front().bytes.size())) {
                shutdown(from, SHUT_RDWR);
                return;
            }
            heldBytes -= held.front().bytes.size();
            held.pop_front();
        }
        if (sourceEnded && held.empty()) {
            shutdown(to, SHUT_WR);
            return;
        }
        timespec wait = {0, 0};
        timespec *timeout = nullptr;
        if (!held.empty()) {
            auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(held.front().due - now).count();
            wait.tv_sec = static_cast<time_t>(left / 1000000000);
            wait.tv_nsec = static_cast<long>(left % 1000000000);
            timeout = &wait;
        }
        pollfd source = {from, POLLIN, 0};
        bool reading = !sourceEnded && heldBytes < MAX_HELD_BYTES;
        if (ppoll(reading ? &source : nullptr, reading ? 1 : 0, timeout, nullptr) <= 0 || !reading)
            continue;
        ssize_t received = recv(from, buffer, sizeof buffer, 0);
        if (received <= 0) {
            sourceEnded = true;
            continue;
        }
        held.push_back({Clock::now() + std::chrono::milliseconds(delayMs.load()),
                        std::string(buffer, static_cast<size_t>(received))});
        heldBytes += static_cast<size_t>(received);
    }
}

void startPair(int client, unsigned short targetPort)
{
    int server = openConnections < MAX_CONNECTIONS ? connectToLoopback(targetPort) : -1;
    if (server < 0) {
        close(client);
        return;
    }
    ++openConnections;
    noDelay(client);
    noDelay(server);
    auto pair = std::make_shared<Pair>();
    pair->client = client;
    pair->server = server;
    std::thread(carry, pair, client, server).detach();
    std::thread(carry, pair, server, client).detach();
}

// One line of the control: the new delay, or a refusal.
std::string obeyControlLine(const std::string &line)
{
    char *end = nullptr;
    long ms = std::strtol(line.c_str(), &end, 10);
    if (end == line.c_str() || *end != '\0' || ms < 0 || ms > MAX_DELAY_MS)
        return "refused: 0 to 1000 ms\n";
    delayMs = static_cast<int>(ms);
    return "ok\n";
}

void serveControl(int listener)
{
    for (;;) {
        int control = accept(listener, nullptr, nullptr);
        if (control < 0)
            continue;
        noDelay(control);
        std::string pending;
        char buffer[256];
        ssize_t received;
        while ((received = recv(control, buffer, sizeof buffer, 0)) > 0 && pending.size() < 4096) {
            pending.append(buffer, static_cast<size_t>(received));
            size_t lineEnd;
            while ((lineEnd = pending.find('\n')) != std::string::npos) {
                std::string reply = obeyControlLine(pending.substr(0, lineEnd));
                pending.erase(0, lineEnd + 1);
                sendAll(control, reply.data(), reply.size());
            }
        }
        close(control);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: latency_proxy TARGET-PORT...\n");
        return 2;
    }
    alarm(LIFETIME_SECONDS);
    std::vector<unsigned short> targets;
    std::vector<pollfd> listeners;
    for (int i = 1; i < argc; ++i) {
        long port = std::strtol(argv[i], nullptr, 10);
        unsigned short listenPort = 0;
        int listener = port > 0 && port < 65536 ? listenOnLoopback(&listenPort) : -1;
        if (listener < 0) {
            std::fprintf(stderr, "latency_proxy: cannot serve target %s\n", argv[i]);
            return 1;
        }
        targets.push_back(static_cast<unsigned short>(port));
        listeners.push_back({listener, POLLIN, 0});
        std::printf("%u\n", static_cast<unsigned>(listenPort));
    }
    unsigned short controlPort = 0;
    int control = listenOnLoopback(&controlPort);
    if (control < 0) {
        std::perror("latency_proxy");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(controlPort));
    std::fflush(stdout);
    std::thread(serveControl, control).detach();
    for (;;) {
        if (poll(listeners.data(), listeners.size(), -1) <= 0)
            continue;
        for (size_t i = 0; i < listeners.size(); ++i) {
            if ((listeners[i].revents & POLLIN) == 0)
                continue;
            int client = accept(listeners[i].fd, nullptr, nullptr);
            if (client >= 0)
                startPair(client, targets[i]);
        }
    }
}
