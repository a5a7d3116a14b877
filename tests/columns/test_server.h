// test_server.h - the development server, run by a Windows test under Wine.
//
// Wine starts Unix programs too: the server is started and stopped through
// rdfdbd_control.sh, which answers in a status file of the server's folder.
#ifndef COLVANE_TESTS_TEST_SERVER_H
#define COLVANE_TESTS_TEST_SERVER_H

#include <string>
#include <vector>

struct ServerCounts {
    long connections; // connections accepted
    long logins;      // successful logins
};

class TestServer {
public:
    // Starts rdfdbd on an ephemeral port with the given catalogues loaded
    // into the database "foo".
    explicit TestServer(std::vector<std::string> catalogues);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    unsigned port() const
    {
        return listenPort_;
    }
    void stop();
    // Starts a stopped server again, on the same port.
    void start();
    // Stops the server and starts a fresh one on the same port: connections
    // made before are dead.
    void restart();

    // The server's counters since the last mark (or start), not counting
    // the connections that asked for them.
    ServerCounts counts();
    void markCounts();

private:
    void start(unsigned wantedPort);
    ServerCounts rawCounts();
    // Runs the control script with `arguments`; its status line.
    std::string control(const std::string &arguments);

    std::vector<std::string> catalogues_;
    std::string folder_; // Unix path
    unsigned listenPort_ = 0;
    bool running_ = false;
    ServerCounts mark_ = {0, 0};
    long countQueries = 0; // connections made by counts() since the start
};

// The sample catalogue and the extra records of Colvane's tests.
std::vector<std::string> columnsTestCatalogues();

#endif
