// bench_peer.h - a loopback peer process for the server benchmarks: the
// bare round trip any server pays, carrying a lookup's request and reply.
#ifndef RDFDBD_BENCH_PEER_H
#define RDFDBD_BENCH_PEER_H

#include "bench_server.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

// A peer process answering each command, once its terminator has arrived,
// with answer(command). A process of its own, like the server, so that its
// round trips pay the same switches between processes; blocking reads, the
// cheapest way to serve one connection.
class Peer {
public:
    using Answer = std::function<std::string(const std::string &command)>;

    explicit Peer(const Answer &answer)
    {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("cannot start a loopback peer");
        pid_ = fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Keep nothing of the parent's open: another peer's connection
            // held here would never see its end.
            dup2(listener, 3);
            close_range(4, ~0U, 0);
            try {
                serve(3, answer);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "rdfdbd_bench peer: %s\n", error.what());
                _exit(1);
            }
            _exit(0);
        }
        close(listener);
        connection_ = connectTo(ntohs(address.sin_port));
    }
    ~Peer()
    {
        close(connection_);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    int connection() const
    {
        return connection_;
    }
    pid_t pid() const
    {
        return pid_;
    }

private:
    static void serve(int listener, const Answer &answer)
    {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0)
            return;
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string pending;
        char buffer[4096];
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find("</>\n")) != std::string::npos) {
                const std::string reply = answer(pending.substr(0, end));
                pending.erase(0, end + 4);
                if (send(fd, reply.data(), reply.size(), MSG_NOSIGNAL) < 0)
                    return;
            }
        }
    }

    pid_t pid_ = -1;
    int connection_ = -1;
};

#endif
