// Listen address parsing.
#include "listen_address.h"

#include <arpa/inet.h>

namespace rdfdbd {

std::optional<ListenAddress> parseListenAddress(const std::string &text)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size())
        return std::nullopt;
    ListenAddress address;
    if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.host) != 1)
        return std::nullopt;
    const std::string port = text.substr(colon + 1);
    if (port.size() > 5)
        return std::nullopt;
    unsigned value = 0;
    for (char c : port) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535)
        return std::nullopt;
    address.port = static_cast<uint16_t>(value);
    return address;
}

bool isLoopback(const ListenAddress &address)
{
    return (ntohl(address.host.s_addr) >> 24) == 127;
}

bool listeningAllowed(const ListenAddress &address, bool hasUsersFile)
{
    return hasUsersFile || isLoopback(address);
}

} // namespace rdfdbd
