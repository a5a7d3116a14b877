// initdb, pg_ctl and pg_basebackup driven from the tests.
#include "postgres_cluster.h"

#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace rdfdbd::test {
namespace {

const std::string BIN = "/usr/lib/postgresql/15/bin/";
const char *const SERVER_USER = "postgres";
const char *const PRIMARY_PORT = "5432";
const char *const REPLICA_PORT = "5433";

// The cluster runs as SERVER_USER when the tests run as root.
std::string asServerUser(const std::string &command)
{
    if (geteuid() != 0)
        return command;
    return std::string("runuser -u ") + SERVER_USER + " -- " + command;
}

std::string queryValue(const std::string &conninfo, const std::string &statement)
{
    PGconn *connection = PQconnectdb(conninfo.c_str());
    if (PQstatus(connection) != CONNECTION_OK) {
        std::string error = PQerrorMessage(connection);
        PQfinish(connection);
        throw std::runtime_error("test cannot connect: " + error);
    }
    PGresult *result = PQexec(connection, statement.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string value;
    std::string error;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        error = PQresultErrorMessage(result);
    else if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    PQclear(result);
    PQfinish(connection);
    if (!error.empty())
        throw std::runtime_error(statement + ": " + error);
    return value;
}

// The test process may write the server's files: it is root, or their owner.
void appendLines(const std::string &path, const std::string &lines)
{
    std::ofstream out(path, std::ios::app);
    out << lines;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string makeClusterDir()
{
    std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    pattern += "/rdfdbd-postgres-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace

std::string PostgresCluster::missingBinaries()
{
    for (const char *tool : {"initdb", "pg_ctl", "pg_basebackup", "postgres"})
        if (access((BIN + tool).c_str(), X_OK) != 0)
            return "PostgreSQL server binaries not found in " + BIN +
                   " (scripts/install-deps.sh installs them)";
    if (geteuid() == 0 && !getpwnam(SERVER_USER))
        return std::string("no user ") + SERVER_USER + " to run PostgreSQL as";
    return {};
}

PostgresCluster::PostgresCluster() : dir_(makeClusterDir())
{
    if (geteuid() == 0) {
        const passwd *user = getpwnam(SERVER_USER);
        if (!user || chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot hand " + dir_ + " to " + SERVER_USER);
    }
    // The guardian waits for the test process to end however it ends (the
    // pipe's write end closes with it), then stops both servers.
    const std::string stop = "for d in " + dir_ + "/primary " + dir_ + "/replica; do [ -d $d ] && " +
                             asServerUser(BIN + "pg_ctl -D $d -m immediate stop") +
                             " >/dev/null 2>&1; done; rm -rf " + dir_;
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    guardian_ = fork();
    if (guardian_ == 0) {
        setsid();
        close(fds[1]);
        char byte;
        while (read(fds[0], &byte, 1) > 0) {
        }
        execl("/bin/sh", "sh", "-c", stop.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    guardianPipe_ = fds[1];
    fcntl(guardianPipe_, F_SETFD, FD_CLOEXEC);

    run(asServerUser(BIN + "initdb -D " + dir_ +
                     "/primary -A trust -U rdfdbd --encoding=SQL_ASCII --locale=C "
                     "--no-sync >" +
                     dir_ + "/initdb.log 2>&1"));
    appendLines(dir_ + "/primary/postgresql.conf",
                "listen_addresses = ''\nunix_socket_directories = '" + dir_ + "'\nport = " + PRIMARY_PORT +
                    "\nfsync = off\nwal_level = replica\nmax_wal_senders = 4\nmax_connections = 200\n");
    startPrimary();
}

PostgresCluster::~PostgresCluster()
{
    thawReplica(); // a frozen server does not stop
    // Closing the pipe sets the guardian to work; wait until it is done.
    close(guardianPipe_);
    int status = 0;
    waitpid(guardian_, &status, 0);
}

void PostgresCluster::run(const std::string &command) const
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string PostgresCluster::uri(const std::string &name) const
{
    return "postgresql:///" + name + "?host=" + dir_ + "&port=" + PRIMARY_PORT + "&user=rdfdbd";
}

std::string PostgresCluster::replicaUri(const std::string &name) const
{
    return "postgresql:///" + name + "?host=" + dir_ + "&port=" + REPLICA_PORT + "&user=rdfdbd";
}

std::string PostgresCluster::sql(const std::string &statement, const std::string &database) const
{
    return queryValue(uri(database), statement);
}

std::string PostgresCluster::replicaSql(const std::string &statement, const std::string &database) const
{
    return queryValue(replicaUri(database), statement);
}

void PostgresCluster::createDatabase(const std::string &name) const
{
    sql("CREATE DATABASE " + name);
}

void PostgresCluster::startPrimary()
{
    run(asServerUser(BIN + "pg_ctl -D " + dir_ + "/primary -l " + dir_ + "/primary.log -w start >/dev/null"));
}

void PostgresCluster::stopPrimary()
{
    run(asServerUser(BIN + "pg_ctl -D " + dir_ + "/primary -m fast -w stop >/dev/null"));
}

void PostgresCluster::startReplica()
{
    if (!replicaMade_) {
        run(asServerUser(BIN + "pg_basebackup -D " + dir_ + "/replica -R -X stream -c fast -h " + dir_ +
                         " -p " + PRIMARY_PORT + " -U rdfdbd >/dev/null 2>&1"));
        appendLines(dir_ + "/replica/postgresql.auto.conf", std::string("port = ") + REPLICA_PORT + "\n");
        replicaMade_ = true;
    }
    run(asServerUser(BIN + "pg_ctl -D " + dir_ + "/replica -l " + dir_ + "/replica.log -w start >/dev/null"));
}

void PostgresCluster::stopReplica()
{
    run(asServerUser(BIN + "pg_ctl -D " + dir_ + "/replica -m immediate -w stop >/dev/null"));
}

// The replica's postmaster (from its pid file) and its children, by id.
std::vector<pid_t> PostgresCluster::replicaProcesses() const
{
    std::ifstream pidFile(dir_ + "/replica/postmaster.pid");
    pid_t postmaster = 0;
    pidFile >> postmaster;
    std::vector<pid_t> processes;
    if (postmaster <= 0)
        return processes;
    processes.push_back(postmaster);
    DIR *proc = opendir("/proc");
    while (dirent *entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        pid_t parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == postmaster)
            processes.push_back(pid);
    }
    if (proc)
        closedir(proc);
    return processes;
}

void PostgresCluster::freezeReplica()
{
    frozen_ = replicaProcesses();
    for (pid_t pid : frozen_)
        kill(pid, SIGSTOP);
}

void PostgresCluster::thawReplica()
{
    for (pid_t pid : frozen_)
        kill(pid, SIGCONT);
    frozen_.clear();
}

void PostgresCluster::waitForReplay(const std::string &database) const
{
    const std::string target = sql("SELECT pg_current_wal_lsn()::text", database);
    for (int i = 0; i < 1000; ++i) {
        if (replicaSql("SELECT pg_last_wal_replay_lsn() >= '" + target + "'::pg_lsn", database) == "t")
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the replica did not catch up");
}

} // namespace rdfdbd::test
