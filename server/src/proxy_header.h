// The PROXY protocol header (versions 1 and 2) that a TCP balancer such as
// HAProxy puts before a client's bytes to say whom it forwards. Pure: fed
// the bytes received so far, it says whether the header is complete and
// which client address it names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rdfdbd {

struct ProxyHeader {
    enum class State {
        NeedMore, // no verdict yet: read more bytes
        Done,     // `consumed` bytes were the header
        Invalid   // not a PROXY header, or a malformed one
    };
    State state = State::NeedMore;
    size_t consumed = 0;
    // The client's IPv4 address in network byte order; an IPv6 client gets
    // a stand-in in 0.0.0.0/8, the same for the same address. Empty for a
    // connection the balancer makes itself (v2 LOCAL, v1 UNKNOWN): the
    // balancer's own address stands.
    std::optional<uint32_t> source;
};

ProxyHeader parseProxyHeader(std::string_view bytes);

// The longest header accepted (v2 with its extensions); a sender that has
// not finished one by then is refused.
constexpr size_t MAX_PROXY_HEADER_BYTES = 16 + 512;

} // namespace rdfdbd
