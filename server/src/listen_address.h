// The "--listen ADDRESS:PORT" address and the rule that, without a users file,
// the server listens on loopback only.
#pragma once

#include <netinet/in.h>

#include <optional>
#include <string>

namespace rdfdbd {

struct ListenAddress {
    in_addr host{};
    uint16_t port = 0;
};

// Accepts a dotted-quad IPv4 address and a port 0..65535; nullopt otherwise.
std::optional<ListenAddress> parseListenAddress(const std::string &text);

bool isLoopback(const ListenAddress &address);

// The built-in admin user has no password, so it may only serve this host.
bool listeningAllowed(const ListenAddress &address, bool hasUsersFile);

} // namespace rdfdbd
