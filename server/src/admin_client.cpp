// A blocking TCP client of the text protocol.
#include "admin_client.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace rdfdbd {
namespace {

// Puts a backslash before each quote and backslash, so that a password such as a"b travels as
// "a\"b" and does not end its argument early.
std::string quoted(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

AdminClient::AdminClient(const std::string &address, const std::string &user, const std::string &password)
{
    // The last colon separates host and port; an empty part on either side is refused before any
    // lookup.
    const size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size())
        throw ConnectionFailed("the server's address " + address + " is no HOST:PORT");
    const std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    addrinfo hints{};
    // Only IPv4 addresses are asked for, and only the first one found is tried.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
        throw ConnectionFailed("cannot find the server " + address);
    socket_ = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    const bool connected = socket_ >= 0 && ::connect(socket_, found->ai_addr, found->ai_addrlen) == 0;
    // Saved at once, because freeaddrinfo and close may change errno before the message is built.
    const int error = errno;
    freeaddrinfo(found);
    if (!connected) {
        if (socket_ >= 0)
            ::close(socket_);
        throw ConnectionFailed("cannot connect to the server at " + address + ": " + std::strerror(error));
    }
    // The login goes through run like any other command: its reply lines are dropped, and a status
    // other than "#0" makes the constructor throw.
    run("login " + quoted(user) + " " + quoted(password), [](std::string_view) {});
}

AdminClient::~AdminClient()
{
    ::shutdown(socket_, SHUT_WR);
    ::close(socket_);
}

// Cuts the next line out of buffer_, where position_ marks the first byte not yet handed out.
// Bytes received beyond that line stay for the next call, even across commands. Returns false when
// the connection ends or fails, and an unfinished last line is then not delivered.
bool AdminClient::readLine(std::string &line)
{
    for (;;) {
        const size_t end = buffer_.find('\n', position_);
        if (end != std::string::npos) {
            line.assign(buffer_, position_, end - position_);
            position_ = end + 1;
            return true;
        }
        // Done only once no whole line is left, so the many lines of one chunk are cut without
        // moving the buffer each time.
        buffer_.erase(0, position_);
        position_ = 0;
        char chunk[65536];
        const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer_.append(chunk, static_cast<size_t>(got));
    }
}

void AdminClient::run(const std::string &command, const std::function<void(std::string_view line)> &onLine)
{
    const std::string request = command + " </>\n";
    for (size_t sent = 0; sent < request.size();) {
        // send may take only part of the request, hence the loop. MSG_NOSIGNAL makes a closed
        // connection an error return instead of a SIGPIPE that would end the process.
        const ssize_t n = ::send(socket_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the connection to the server broke off");
        sent += static_cast<size_t>(n);
    }
    std::string line;
    while (readLine(line)) {
        // The first line starting with '#' ends the reply. Reading up to it leaves the connection
        // ready for the next command; if onLine throws earlier, the rest of this reply is still
        // waiting to be read.
        if (!line.empty() && line[0] == '#') {
            if (line != "#0")
                throw std::runtime_error("the server refused: " + line);
            return;
        }
        onLine(line);
    }
    // Without a status line the reply is incomplete, even though onLine has already had some of
    // its lines.
    throw std::runtime_error("the connection to the server broke off");
}

} // namespace rdfdbd
