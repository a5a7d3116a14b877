// The PROXY header of a trusted balancer: parsed from any split of its
// bytes, and over the wire the client's address counts for the login
// limits, not the balancer's.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "proxy_header.h"
#include "server_process.h"

namespace rdfdbd::test {
namespace {

// Builds a version 2 header byte by byte: twelve fixed signature bytes, the version and command,
// the family, then the length of the addresses in two bytes and the addresses themselves. The
// length is taken from the argument, so it always agrees with what follows.
std::string v2(unsigned versionCommand, unsigned family, std::string addresses)
{
    // The signature holds a zero byte in its middle; without the explicit length of 12 the string
    // would end there, after four bytes.
    std::string header("\r\n\r\n\0\r\nQUIT\n", 12);
    header += static_cast<char>(versionCommand);
    header += static_cast<char>(family);
    // High byte first: twelve bytes of addresses give 0x00 0x0c.
    header += static_cast<char>(addresses.size() >> 8);
    header += static_cast<char>(addresses.size() & 0xff);
    return header + addresses;
}

// The result stays in network byte order, the order in which the parser's source is compared with
// it.
uint32_t address(const char *text)
{
    in_addr parsed{};
    inet_pton(AF_INET, text, &parsed);
    return parsed.s_addr;
}

TEST(ProxyHeader, ParsesBothVersionsFromAnySplit)
{
    const std::string ipv4Addresses =
        std::string("\xc0\x00\x02\x07", 4) + std::string("\x7f\x00\x00\x01", 4) + "\x15\xb3" + "\x1b\x59";
    // A finished header may still have no source: UNKNOWN and LOCAL name no client, and for them
    // nullopt is the expected answer, not a failure.
    const struct {
        const char *what;
        std::string bytes;
        ProxyHeader::State state;
        std::optional<uint32_t> source;
    } cases[] = {
        {"v1 TCP4", "PROXY TCP4 192.0.2.7 127.0.0.1 5555 7001\r\n", ProxyHeader::State::Done,
         address("192.0.2.7")},
        {"v1 TCP6 mapped", "PROXY TCP6 ::ffff:192.0.2.8 ::1 5555 7001\r\n", ProxyHeader::State::Done,
         address("192.0.2.8")},
        {"v1 UNKNOWN", "PROXY UNKNOWN\r\n", ProxyHeader::State::Done, std::nullopt},
        {"v1 bad address", "PROXY TCP4 192.0.2 127.0.0.1 5555 7001\r\n", ProxyHeader::State::Invalid,
         std::nullopt},
        {"v1 bad port", "PROXY TCP4 192.0.2.7 127.0.0.1 70000 7001\r\n", ProxyHeader::State::Invalid,
         std::nullopt},
        {"v1 too long", "PROXY TCP4 " + std::string(120, '1') + "\r\n", ProxyHeader::State::Invalid,
         std::nullopt},
        {"not a header", "login \"a\" \"b\" </>\n", ProxyHeader::State::Invalid, std::nullopt},
        {"v2 PROXY TCP4", v2(0x21, 0x11, ipv4Addresses), ProxyHeader::State::Done, address("192.0.2.7")},
        {"v2 with an extension", v2(0x21, 0x11, ipv4Addresses + "\x04\x00\x01x"), ProxyHeader::State::Done,
         address("192.0.2.7")},
        {"v2 LOCAL", v2(0x20, 0x00, ""), ProxyHeader::State::Done, std::nullopt},
        {"v2 version 3", v2(0x31, 0x11, ipv4Addresses), ProxyHeader::State::Invalid, std::nullopt},
        {"v2 TCP4 too short", v2(0x21, 0x11, "\xc0\x00"), ProxyHeader::State::Invalid, std::nullopt},
    };
    for (const auto &c : cases) {
        const std::string after = "login </>\n";
        // A command follows directly, as it may on a real connection, so a parser that takes too
        // much shows up in the consumed count.
        const std::string bytes = c.bytes + after;
        const ProxyHeader whole = parseProxyHeader(bytes);
        EXPECT_EQ(whole.state, c.state) << c.what;
        // A broken header may be refused before its last byte, so its shorter pieces need not ask
        // for more. The cuts of a good one start at 0: empty input is unfinished, not invalid.
        if (c.state != ProxyHeader::State::Done)
            continue;
        EXPECT_EQ(whole.consumed, c.bytes.size()) << c.what;
        EXPECT_EQ(whole.source, c.source) << c.what;
        // Every shorter piece of a header asks for more.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut)
            EXPECT_EQ(parseProxyHeader(std::string_view(bytes).substr(0, cut)).state,
                      ProxyHeader::State::NeedMore)
                << c.what << " cut at " << cut;
    }
    // IPv6 clients get stand-ins: the same for the same address, never a real IPv4 one.
    const ProxyHeader a = parseProxyHeader("PROXY TCP6 2001:db8::1 ::1 5555 7001\r\n");
    const ProxyHeader b = parseProxyHeader("PROXY TCP6 2001:db8::2 ::1 5555 7001\r\n");
    // Both must hold a value before they are dereferenced below.
    ASSERT_TRUE(a.source && b.source);
    EXPECT_NE(*a.source, *b.source);
    EXPECT_EQ(ntohl(*a.source) >> 24, 0u);
    EXPECT_EQ(parseProxyHeader("PROXY TCP6 2001:db8::1 ::1 1 2\r\n").source, a.source);
}

TEST(ProxyHeader, TheClientsAddressCountsBehindATrustedBalancer)
{
    const std::string dir = makeTempDir();
    const std::string users = dir + "/users";
    // The users file has to exist with alice in it before the server is started on it.
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "alice"}, "pw-alice\n"), 0);
    const std::string log = dir + "/stderr.txt";
    ServerProcess server(
        {"--memory", "--users", users, "--trusted-proxy", "127.0.0.1", "--login-delay", "0.5"}, log);
    // The header goes out first, before any command. The caller's temporary pointer closes the
    // connection at the end of its statement, so each guess below arrives on a connection of its
    // own.
    auto proxied = [&](const char *client) {
        auto connection = std::make_unique<RawClient>(server.port());
        connection->send("PROXY TCP4 " + std::string(client) + " 127.0.0.1 40000 7001\r\n");
        return connection;
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(proxied("192.0.2.7")->query("login \"alice\" \"guess\""),
                  "#-7:login failed:wrong user name or password\n");
    // Another client behind the same balancer is not held back by those failures.
    const auto start = std::chrono::steady_clock::now();
    // The bound of 400 ms lies below the login delay of 0.5 s, so a login held back for that long
    // would break it.
    EXPECT_EQ(proxied("192.0.2.8")->query("login \"alice\" \"pw-alice\""), "#0\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    // The balancer's own health check, and a connection without a header.
    RawClient check(server.port());
    // LOCAL carries no client address, yet it satisfies the demand for a header, and the login
    // after it is handled as usual.
    check.send(v2(0x20, 0x00, ""));
    EXPECT_EQ(check.query("login \"alice\" \"pw-alice\""), "#0\n");
    RawClient bare(server.port());
    EXPECT_EQ(bare.query("login \"alice\" \"pw-alice\""), "#-2:expected a PROXY header\n");
    // From an address not trusted, a PROXY line is just a wrong command.
    RawClient untrusted(server.port(), 0, "127.0.0.2");
    // The line has no closing </>, so it runs on into the login text and both are read as one
    // command. Only the code of the reply is compared.
    untrusted.send("PROXY TCP4 192.0.2.9 127.0.0.1 40000 7001\r\n");
    EXPECT_EQ(untrusted.query("login \"alice\" \"pw-alice\"").substr(0, 4), "#-7:");

    // The log is read after the server has ended, when nothing more can be added to it.
    server.terminate();
    const std::string logged = readFile(log);
    EXPECT_NE(logged.find("authentication failed for \"alice\" from 192.0.2.7: wrong password"),
              std::string::npos)
        << logged;
    // The balancer's address must not appear as the origin of a login, even though the connections
    // came from it.
    EXPECT_EQ(logged.find("from 127.0.0.1"), std::string::npos) << logged;
}

} // namespace
} // namespace rdfdbd::test
