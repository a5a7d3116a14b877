// PROXY protocol v1 (a text line) and v2 (binary).
#include "proxy_header.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace rdfdbd {
namespace {

// The explicit length keeps the NUL at index 4 inside the view; built from the literal alone, it
// would end after four bytes.
constexpr std::string_view V2_SIGNATURE("\r\n\r\n\0\r\nQUIT\n", 12);
constexpr size_t V1_MAX_LINE = 107; // "PROXY" ... "\r\n", as the protocol bounds it

// IPv6 clients share the IPv4-keyed limits through a stand-in address.
uint32_t standInFor(const unsigned char *address16)
{
    // An IPv4-mapped address (::ffff:a.b.c.d) gives back its last four bytes, so such a client
    // counts the same as over plain IPv4.
    static const unsigned char MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    uint32_t folded;
    if (std::memcmp(address16, MAPPED, 12) == 0) {
        std::memcpy(&folded, address16 + 12, 4);
        return folded;
    }
    uint32_t hash = 2166136261u; // FNV-1a
    for (int i = 0; i < 16; ++i)
        hash = (hash ^ address16[i]) * 16777619u;
    return htonl(hash & 0x00ffffffu); // 0.x.y.z: never a real source
}

ProxyHeader verdict(ProxyHeader::State state, size_t consumed = 0, std::optional<uint32_t> source = {})
{
    ProxyHeader header;
    header.state = state;
    header.consumed = consumed;
    header.source = source;
    return header;
}

ProxyHeader parseV1(std::string_view bytes)
{
    const size_t end = bytes.find("\r\n");
    // The limit includes the line end, so 106 bytes may still be completed by one more, while 107
    // without "\r\n" cannot be.
    if (end == std::string_view::npos)
        return verdict(bytes.size() < V1_MAX_LINE ? ProxyHeader::State::NeedMore
                                                  : ProxyHeader::State::Invalid);
    if (end + 2 > V1_MAX_LINE)
        return verdict(ProxyHeader::State::Invalid);
    const std::string line(bytes.substr(0, end));
    if (line.rfind("PROXY UNKNOWN", 0) == 0)
        return verdict(ProxyHeader::State::Done, end + 2);
    char family[8], source[64], destination[64];
    unsigned sourcePort = 0, destinationPort = 0;
    char extra = 0;
    // Exactly five conversions must succeed: a sixth means something follows the destination port.
    // The widths leave room for each array's terminating NUL.
    if (std::sscanf(line.c_str(), "PROXY %7s %63s %63s %u %u%c", family, source, destination, &sourcePort,
                    &destinationPort, &extra) != 5 ||
        sourcePort > 65535 || destinationPort > 65535)
        return verdict(ProxyHeader::State::Invalid);
    if (std::strcmp(family, "TCP4") == 0) {
        in_addr address{};
        if (inet_pton(AF_INET, source, &address) != 1)
            return verdict(ProxyHeader::State::Invalid);
        return verdict(ProxyHeader::State::Done, end + 2, address.s_addr);
    }
    if (std::strcmp(family, "TCP6") == 0) {
        unsigned char address[16];
        if (inet_pton(AF_INET6, source, address) != 1)
            return verdict(ProxyHeader::State::Invalid);
        return verdict(ProxyHeader::State::Done, end + 2, standInFor(address));
    }
    return verdict(ProxyHeader::State::Invalid);
}

ProxyHeader parseV2(std::string_view bytes)
{
    if (bytes.size() < 16)
        return verdict(ProxyHeader::State::NeedMore);
    const auto *raw = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned version = raw[12] >> 4, command = raw[12] & 0x0f;
    const size_t length = (size_t{raw[14]} << 8) | raw[15];
    // Checked before waiting for the body, so a declared length above 512 is refused from the
    // first 16 bytes. The length is big-endian and excludes those 16: bytes 1 and 2 give 258, a
    // header of 274.
    if (version != 2 || command > 1 || 16 + length > MAX_PROXY_HEADER_BYTES)
        return verdict(ProxyHeader::State::Invalid);
    if (bytes.size() < 16 + length)
        return verdict(ProxyHeader::State::NeedMore);
    if (command == 0) // LOCAL: the balancer's own connection, a health check
        return verdict(ProxyHeader::State::Done, 16 + length);
    const unsigned family = raw[13];
    // Two addresses and two ports take 4 + 4 + 2 + 2 = 12 bytes, with the source first. Anything
    // beyond them is extensions, skipped because consumed covers the whole length.
    if (family == 0x11 && length >= 12) { // TCP over IPv4
        uint32_t source;
        std::memcpy(&source, raw + 16, 4);
        return verdict(ProxyHeader::State::Done, 16 + length, source);
    }
    if (family == 0x21 && length >= 36) // TCP over IPv6
        return verdict(ProxyHeader::State::Done, 16 + length, standInFor(raw + 16));
    if (family == 0x00) // UNSPEC: no address to tell
        return verdict(ProxyHeader::State::Done, 16 + length);
    return verdict(ProxyHeader::State::Invalid);
}

} // namespace

ProxyHeader parseProxyHeader(std::string_view bytes)
{
    const std::string_view v1Start = "PROXY ";
    // Both sides are cut to the shorter length, so a signature still arriving matches as far as it
    // goes. Empty input is left to the v1 test below, which answers NeedMore.
    if (bytes.substr(0, V2_SIGNATURE.size()) ==
            V2_SIGNATURE.substr(0, std::min(bytes.size(), V2_SIGNATURE.size())) &&
        !bytes.empty() && bytes[0] == '\r')
        return bytes.size() < V2_SIGNATURE.size() ? verdict(ProxyHeader::State::NeedMore) : parseV2(bytes);
    if (bytes.substr(0, v1Start.size()) == v1Start.substr(0, std::min(bytes.size(), v1Start.size())))
        return bytes.size() < v1Start.size() ? verdict(ProxyHeader::State::NeedMore) : parseV1(bytes);
    return verdict(ProxyHeader::State::Invalid);
}

} // namespace rdfdbd
