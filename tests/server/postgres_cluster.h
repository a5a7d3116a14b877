// Test helper: a PostgreSQL cluster of our own in a temporary folder,
// reached through a unix socket in that folder, run as an unprivileged user
// (PostgreSQL refuses root), and optionally a streaming replica of it. It
// stops and removes everything when destroyed, and a guardian process does
// the same should the test process die first. The benchmark uses it too.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace rdfdbd::test {

class PostgresCluster {
public:
    // Empty when the server binaries are there; else why the tests skip.
    static std::string missingBinaries();

    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster &) = delete;
    PostgresCluster &operator=(const PostgresCluster &) = delete;

    // A libpq URI for database `name` on the primary or the replica.
    std::string uri(const std::string &name) const;
    std::string replicaUri(const std::string &name) const;

    // Runs one statement on the primary's "postgres" database or on the
    // named one; returns the first value of the first row ("" without).
    std::string sql(const std::string &statement, const std::string &database = "postgres") const;
    std::string replicaSql(const std::string &statement, const std::string &database = "postgres") const;
    void createDatabase(const std::string &name) const;

    // A streaming replica made with pg_basebackup -R, running.
    void startReplica();
    // Until the replica has replayed everything the primary has written.
    void waitForReplay(const std::string &database) const;
    void stopReplica();
    // Stops the replica's processes with SIGSTOP, as a partition or a hung
    // host looks to a client, and lets them go on with SIGCONT.
    void freezeReplica();
    void thawReplica();
    void stopPrimary();
    void startPrimary();

private:
    void run(const std::string &command) const;
    std::vector<pid_t> replicaProcesses() const;

    std::string dir_;
    bool replicaMade_ = false;
    pid_t guardian_ = -1;
    int guardianPipe_ = -1;
    std::vector<pid_t> frozen_;
};

} // namespace rdfdbd::test
