// The systemd unit and its environment file, run the way systemd would run
// them but without systemd: the same arguments (paths moved into a test
// folder), readiness told through NOTIFY_SOCKET, SIGHUP reading the users
// file again without dropping a connection, SIGTERM stopping.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "server_process.h"

namespace rdfdbd::test {
namespace {

const std::string PACKAGING = RDFDBD_PACKAGING_DIR;

// The datagrams a service manager would receive.
class NotifySocket {
public:
    explicit NotifySocket(const std::string &path) : path_(path)
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ~NotifySocket()
    {
        close(fd_);
        unlink(path_.c_str());
    }
    // The next datagram, or "" after a few seconds.
    std::string next()
    {
        pollfd poller{fd_, POLLIN, 0};
        if (poll(&poller, 1, 5000) <= 0)
            return {};
        char buffer[256];
        const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
        return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
    }

private:
    std::string path_;
    int fd_ = -1;
};

std::string valueOf(const std::string &text, const std::string &key)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return {};
}

TEST(Service, RunsFromItsUnitReloadsItsUsersAndStops)
{
    const std::string unit = readFile(PACKAGING + "/rdfdbd.service");
    EXPECT_EQ(valueOf(unit, "Type"), "notify");
    EXPECT_EQ(valueOf(unit, "User"), "rdfdbd");
    EXPECT_EQ(valueOf(unit, "StateDirectory"), "rdfdbd");
    EXPECT_EQ(valueOf(unit, "EnvironmentFile"), "/etc/rdfdbd/rdfdbd.env");
    EXPECT_EQ(valueOf(unit, "ExecStart"), "/usr/bin/rdfdbd $RDFDBD_ARGS");
    EXPECT_EQ(valueOf(unit, "ExecReload"), "/bin/kill -HUP $MAINPID");

    // The environment file's arguments, with its paths moved here.
    const std::string dir = makeTempDir();
    const std::string users = dir + "/users";
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "--admin", "alice"}, "pw-alice\n"), 0);
    std::istringstream words(valueOf(readFile(PACKAGING + "/rdfdbd.env"), "RDFDBD_ARGS"));
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
        const std::string option = args.empty() ? "" : args.back();
        args.push_back(option == "--listen"  ? "127.0.0.1:0"
                       : option == "--data"  ? dir + "/data"
                       : option == "--users" ? users
                                             : word);
    }
    EXPECT_NE(std::find(args.begin(), args.end(), "--data"), args.end());
    EXPECT_NE(std::find(args.begin(), args.end(), "--users"), args.end());

    NotifySocket notify(dir + "/notify");
    setenv("NOTIFY_SOCKET", (dir + "/notify").c_str(), 1);
    const std::string log = dir + "/stderr.txt";
    ServerProcess server(args, log);
    unsetenv("NOTIFY_SOCKET");
    EXPECT_EQ(notify.next(), "READY=1");

    RawClient alice(server.port());
    ASSERT_EQ(alice.query("login \"alice\" \"pw-alice\""), "#0\n");
    ASSERT_EQ(runRdfdbd({"passwd", "--users", users, "--read-only", "bob"}, "pw-bob\n"), 0);
    {
        RawClient early(server.port());
        EXPECT_EQ(early.query("login \"bob\" \"pw-bob\"").substr(0, 4), "#-7:") << "not read again yet";
    }
    kill(server.pid(), SIGHUP);
    EXPECT_EQ(notify.next(), "RELOADING=1");
    EXPECT_EQ(notify.next(), "READY=1");
    RawClient bob(server.port());
    EXPECT_EQ(bob.query("login \"bob\" \"pw-bob\""), "#0\n");
    EXPECT_EQ(bob.query("insert into music (<a> <b> <c>)"), "#-7:permission denied:this user may only read\n")
        << "bob's mark came with him";
    EXPECT_EQ(alice.query("create database by_alice"), "#0\n") << "alice's connection was kept";

    // A users file that may not be read keeps the users as they were.
    chmod(users.c_str(), 0644);
    kill(server.pid(), SIGHUP);
    EXPECT_EQ(notify.next(), "RELOADING=1");
    EXPECT_EQ(notify.next(), "READY=1");
    RawClient again(server.port());
    EXPECT_EQ(again.query("login \"bob\" \"pw-bob\""), "#0\n");

    EXPECT_EQ(server.terminate(), 0);
    EXPECT_EQ(notify.next(), "STOPPING=1");
    const std::string logged = readFile(log);
    EXPECT_NE(logged.find("users file " + users + " read again"), std::string::npos) << logged;
    EXPECT_NE(logged.find("users file not read again, the users stay as they were"), std::string::npos)
        << logged;
}

} // namespace
} // namespace rdfdbd::test
