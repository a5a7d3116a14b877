// bench_server.h - what both server benchmarks need to talk to a real
// rdfdbd: the binary started on 127.0.0.1 with an ephemeral port, a
// loopback connection, and a reply read up to its status line.
#ifndef RDFDBD_BENCH_SERVER_H
#define RDFDBD_BENCH_SERVER_H

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A loopback connection to `port` with TCP_NODELAY, so a command goes out
// at once.
inline int connectTo(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

inline void sendAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            throw std::runtime_error("send failed");
        done += static_cast<size_t>(n);
    }
}

// Reads one reply up to its status line into `reply`; returns the number of
// value rows (without the header). Throws unless the status is "#0".
inline int readReply(int fd, std::string &reply)
{
    reply.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            throw std::runtime_error("the peer closed the connection");
        reply.append(buffer, static_cast<size_t>(n));
        if (reply.back() != '\n')
            continue;
        const size_t lastLine = reply.rfind('\n', reply.size() - 2);
        const size_t start = lastLine == std::string::npos ? 0 : lastLine + 1;
        if (reply[start] != '#')
            continue;
        if (reply.compare(start, 3, "#0\n") != 0)
            throw std::runtime_error("the server said " + reply.substr(start));
        return static_cast<int>(std::count(reply.begin(), reply.end(), '\n')) - 2;
    }
}

// rdfdbd (RDFDBD_BINARY) with `args` after "--listen 127.0.0.1:0"; the
// constructor returns once the server has printed its port. The child dies
// with this process and is stopped with SIGTERM.
class BenchServer {
public:
    explicit BenchServer(std::vector<std::string> args)
    {
        args.insert(args.begin(), {RDFDBD_BINARY, "--listen", "127.0.0.1:0"});
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(out[1], STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        close(out[0]);
        if (line.empty())
            throw std::runtime_error("rdfdbd did not start");
        port_ = static_cast<uint16_t>(std::stoi(line));
    }
    ~BenchServer()
    {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;

    uint16_t port() const
    {
        return port_;
    }
    pid_t pid() const
    {
        return pid_;
    }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

#endif
