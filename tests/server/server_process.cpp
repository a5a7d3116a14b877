// Starting and talking to the real server binary.
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace rdfdbd::test {
namespace {

constexpr int START_TIMEOUT_MS = 20000;

std::vector<char *> argvOf(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    return argv;
}

// In the child after fork: die with the parent, then become rdfdbd.
[[noreturn]] void execServer(std::vector<char *> &argv)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    execv(argv[0], argv.data());
    _exit(127);
}

bool waitForExit(pid_t pid, int timeoutMs, int &status)
{
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

std::vector<std::string> sampleServerArgs()
{
    return sampleServerArgs({"--memory"});
}

std::vector<std::string> sampleServerArgs(std::vector<std::string> storeArgs)
{
    const std::string samples = RDFDBD_SAMPLES_DIR;
    for (const std::string &arg : {std::string("--load"), "foo=" + samples + "/catalogue.ttl",
                                   std::string("--load"), "foo=" + samples + "/schema.ttl"})
        storeArgs.push_back(arg);
    return storeArgs;
}

std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// The folders made for a test program, removed when it ends so that runs
// leave nothing behind (children started here leave through _exit).
struct TempDirs {
    std::mutex lock;
    std::vector<std::string> paths;
    ~TempDirs()
    {
        for (const std::string &path : paths) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
};

TempDirs &tempDirs()
{
    static TempDirs dirs;
    return dirs;
}

} // namespace

std::string makeTempDir()
{
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/rdfdbd-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    TempDirs &dirs = tempDirs();
    std::lock_guard<std::mutex> hold(dirs.lock);
    dirs.paths.push_back(pattern);
    return pattern;
}

ServerProcess::ServerProcess(std::vector<std::string> args, const std::string &stderrPath,
                             unsigned descriptorLimit)
{
    std::vector<std::string> full{RDFDBD_BINARY, "--listen", "127.0.0.1:0"};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char *> argv = argvOf(full);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        if (!stderrPath.empty()) {
            const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                dup2(err, STDERR_FILENO);
        }
        if (descriptorLimit > 0) {
            const rlimit limit{descriptorLimit, descriptorLimit};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        execServer(argv);
    }
    close(out[1]);
    std::string line;
    pollfd poller{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&poller, 1, START_TIMEOUT_MS) > 0) {
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    if (line.find('\n') == std::string::npos) {
        killHard();
        throw std::runtime_error("rdfdbd did not report its port");
    }
    port_ = static_cast<uint16_t>(std::stoi(line));
}

ServerProcess::~ServerProcess()
{
    // A crash, a sanitizer report or a leak on the way out shows as a
    // non-zero exit status.
    if (pid_ > 0) {
        EXPECT_EQ(terminate(), 0) << "rdfdbd did not stop cleanly on SIGTERM";
    }
}

int ServerProcess::terminate()
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!waitForExit(pid_, 10000, status)) {
        killHard();
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ServerProcess::killHard()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

int runRdfdbd(const std::vector<std::string> &args, const std::string &stdinText)
{
    std::vector<std::string> full{RDFDBD_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char *> argv = argvOf(full);
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execServer(argv);
    }
    close(in[0]);
    [[maybe_unused]] ssize_t written = write(in[1], stdinText.data(), stdinText.size());
    close(in[1]);
    int status = 0;
    if (!waitForExit(pid, 30000, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

// Appends what the terminal shows within `timeoutMs`; false once it is closed.
bool readTerminal(int master, std::string &transcript, int timeoutMs)
{
    pollfd watched{master, POLLIN, 0};
    if (poll(&watched, 1, timeoutMs) <= 0)
        return true;
    char buffer[512];
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got <= 0) // EIO once the child has closed its side
        return false;
    transcript.append(buffer, static_cast<size_t>(got));
    return true;
}

size_t promptsIn(const std::string &transcript)
{
    size_t count = 0;
    for (size_t at = transcript.find(": "); at != std::string::npos; at = transcript.find(": ", at + 2))
        if (at + 2 == transcript.size() || transcript[at + 2] == '\r' || transcript[at + 2] == '\n')
            ++count;
    return count;
}

} // namespace

TerminalRun runRdfdbdOnTerminal(const std::vector<std::string> &args, const std::vector<std::string> &answers)
{
    std::vector<std::string> full{RDFDBD_BINARY};
    full.insert(full.end(), args.begin(), args.end());
    std::vector<char *> argv = argvOf(full);
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        throw std::runtime_error("no pseudo-terminal");
    const std::string slaveName = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        const int slave = open(slaveName.c_str(), O_RDWR); // becomes the controlling terminal
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        execServer(argv);
    }
    TerminalRun run;
    size_t typed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && readTerminal(master, run.transcript, 50)) {
        if (typed < answers.size() && promptsIn(run.transcript) > typed) {
            const std::string line = answers[typed++] + "\n";
            [[maybe_unused]] ssize_t written = write(master, line.data(), line.size());
        }
    }
    close(master);
    int status = 0;
    if (!waitForExit(pid, 10000, status)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return run;
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

RawClient::RawClient(uint16_t port, int receiveBuffer, const char *from)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (from) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
            throw std::runtime_error(std::string("cannot bind to ") + from);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    const int on = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

RawClient::~RawClient()
{
    if (fd_ >= 0)
        close(fd_);
}

void RawClient::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            ADD_FAILURE() << "send failed";
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

std::string RawClient::readReply(int timeoutMs)
{
    auto statusEnd = [this]() -> size_t {
        size_t lineStart = 0;
        while (lineStart < pending_.size()) {
            const size_t lf = pending_.find('\n', lineStart);
            if (lf == std::string::npos)
                return std::string::npos;
            if (pending_[lineStart] == '#')
                return lf + 1;
            lineStart = lf + 1;
        }
        return std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t end;
    while ((end = statusEnd()) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd poller{fd_, POLLIN, 0};
        if (left.count() <= 0 || poll(&poller, 1, static_cast<int>(left.count())) <= 0) {
            ADD_FAILURE() << "no complete reply in time; got: " << pending_.substr(0, 200);
            return std::exchange(pending_, {});
        }
        char buffer[65536];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ADD_FAILURE() << "connection closed before the status line";
            return std::exchange(pending_, {});
        }
        pending_.append(buffer, static_cast<size_t>(n));
    }
    std::string reply = pending_.substr(0, end);
    pending_.erase(0, end);
    return reply;
}

std::string RawClient::query(std::string_view command)
{
    std::string bytes(command);
    bytes += " </>\n";
    send(bytes);
    return readReply();
}

void RawClient::loginAdmin()
{
    ASSERT_EQ(query("login \"admin\" \"\""), "#0\n");
}

void RawClient::shutdownSending()
{
    shutdown(fd_, SHUT_WR);
}

bool RawClient::waitForClose(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd poller{fd_, POLLIN, 0};
        if (poll(&poller, 1, 50) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET))
            return true;
        if (n > 0)
            pending_.append(buffer, static_cast<size_t>(n));
    }
    return false;
}

std::string sortedRows(const std::string &reply)
{
    std::vector<std::string> lines;
    std::istringstream in(reply);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    if (lines.size() > 2)
        std::sort(lines.begin() + 1, lines.end() - 1);
    std::string out;
    for (const std::string &line : lines)
        out += line;
    return out;
}

} // namespace rdfdbd::test
