// The client end of rdfdbd's own commands to a running server: connect,
// log in, send one command at a time and take its reply line by line, of
// any length (a dump's lines may be longer than the protocol's rows).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rdfdbd {

// No connection could be made (nothing listens there, or no such host).
class ConnectionFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AdminClient {
public:
    // Connects to HOST:PORT and logs in; throws ConnectionFailed when no
    // connection is made, std::runtime_error with the server's status line
    // when the login is refused.
    AdminClient(const std::string &address, const std::string &user, const std::string &password);
    ~AdminClient();
    AdminClient(const AdminClient &) = delete;
    AdminClient &operator=(const AdminClient &) = delete;

    // Sends the command and hands each line of the reply before its status
    // line to onLine (without its LF). Throws std::runtime_error with the
    // status line when it is not "#0".
    void run(const std::string &command, const std::function<void(std::string_view line)> &onLine);

private:
    bool readLine(std::string &line);

    int socket_ = -1;
    std::string buffer_;
    size_t position_ = 0;
};

} // namespace rdfdbd
