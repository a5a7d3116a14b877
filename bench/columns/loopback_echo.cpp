// loopback_echo.cpp - the peer of the benchmark's bare round trips: a native
// program that sends every byte it receives straight back.
//
// Listens on 127.0.0.1 on an ephemeral port and prints the port as its first
// line; serves one client and exits when that client closes, or after two
// minutes without one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

int main()
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::perror("loopback_echo");
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(ntohs(address.sin_port)));
    std::fflush(stdout);
    alarm(120);
    int client = accept(listener, nullptr, nullptr);
    if (client < 0)
        return 1;
    alarm(0);
    int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char buffer[4096];
    for (;;) {
        ssize_t received = recv(client, buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        if (send(client, buffer, static_cast<size_t>(received), 0) != received)
            break;
    }
    close(client);
    close(listener);
    return 0;
}
