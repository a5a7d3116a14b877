// Test helpers: the real rdfdbd binary started on 127.0.0.1 with an
// ephemeral port, and a raw socket client that sends exact bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rdfdbd::test {

// Arguments for an in-memory server with the sample catalogue and schema
// loaded into the database "foo".
std::vector<std::string> sampleServerArgs();
// The same samples loaded into the store that storeArgs name.
std::vector<std::string> sampleServerArgs(std::vector<std::string> storeArgs);

// The whole text of the file at `path`; empty when it cannot be read.
std::string readFile(const std::string &path);

// A fresh empty directory under the system's temporary directory.
std::string makeTempDir();

class ServerProcess {
public:
    // Starts rdfdbd with `args` (a --listen 127.0.0.1:0 is added) and waits
    // for the port line. The child dies with the test process. stderrPath,
    // when given, receives the server's stderr; descriptorLimit, when not 0,
    // is the server's hard and soft RLIMIT_NOFILE.
    explicit ServerProcess(std::vector<std::string> args, const std::string &stderrPath = {},
                           unsigned descriptorLimit = 0);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    uint16_t port() const
    {
        return port_;
    }
    pid_t pid() const
    {
        return pid_;
    }
    // Sends SIGTERM and returns the exit status (-1 when it had to be killed).
    int terminate();
    void killHard();

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// Runs rdfdbd to completion with the given arguments and stdin text;
// returns its exit status.
int runRdfdbd(const std::vector<std::string> &args, const std::string &stdinText = {});

// What rdfdbd wrote to its terminal, and its exit status (-1 when killed).
struct TerminalRun {
    int status = -1;
    std::string transcript;
};

// Runs rdfdbd with a pseudo-terminal as its standard input, output and
// error: each answer is typed (with its LF) once the terminal shows a
// prompt, a text ending in ": ", that has not been answered yet.
TerminalRun runRdfdbdOnTerminal(const std::vector<std::string> &args,
                                const std::vector<std::string> &answers);

class RawClient {
public:
    // receiveBuffer: SO_RCVBUF set before connecting, 0 for the default;
    // from: the loopback address to connect from (127.0.0.1 by default).
    explicit RawClient(uint16_t port, int receiveBuffer = 0, const char *from = nullptr);
    ~RawClient();
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    void send(std::string_view bytes);
    // Everything up to and including the next status line; fails the test
    // (and returns what arrived) after timeoutMs or on a closed socket.
    std::string readReply(int timeoutMs = 10000);
    // Sends the command with the terminator and reads its reply.
    std::string query(std::string_view command);
    // Logs in as the built-in admin and checks the answer.
    void loginAdmin();
    void shutdownSending();
    // True when the server closes the connection within the timeout.
    bool waitForClose(int timeoutMs = 3000);

private:
    int fd_ = -1;
    std::string pending_;
};

// The reply with its rows (between the header and the status line) sorted,
// so that replies whose row order the server does not fix compare equal.
std::string sortedRows(const std::string &reply);

} // namespace rdfdbd::test
