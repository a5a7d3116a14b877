// A fixed set of store connections shared by the worker threads. A file
// store gets one SQLite connection per worker (WAL lets readers run beside
// the writer); an in-memory store is one SQLite memdb database that as many
// connections share (readers side by side, a writer waits for them). A
// PostgreSQL store gets one connection per worker to the primary, and as
// many to each read replica.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "replica_monitor.h"
#include "triple_store.h"

namespace rdfdbd {

// Where the statements are kept.
struct StoreSettings {
    std::string sqlitePath;               // SQLite: a file, or ":memory:"
    std::string postgresUri;              // PostgreSQL: the primary
    std::vector<std::string> replicaUris; // PostgreSQL: servers for selects
    double replicaMaxLagSeconds = 5;
    int statementTimeoutMs = 0; // PostgreSQL's own limit per statement; 0: none
};

class StorePool {
public:
    // SQLite at path (a file or ":memory:").
    StorePool(const std::string &path, size_t connections);
    StorePool(const StoreSettings &settings, size_t connections);
    ~StorePool();

    class ConnectionSet;

    class Lease {
    public:
        Lease(ConnectionSet &set, TripleStore *store, int replica)
            : set_(set), store_(store), replica_(replica)
        {
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();
        TripleStore &operator*() const
        {
            return *store_;
        }
        TripleStore *operator->() const
        {
            return store_;
        }
        // The replica this connection reaches, -1 for the primary.
        int replica() const
        {
            return replica_;
        }

    private:
        ConnectionSet &set_;
        TripleStore *store_;
        int replica_;
    };

    // A connection to the primary, for writes; blocks until one is free.
    Lease acquire();
    // A connection for a select that must see every change up to the
    // primary's position visibleFrom (0: any): a replica that has replayed
    // that far and keeps up, else the primary.
    Lease acquireForRead(uint64_t visibleFrom);
    // A select on that replica found it gone; it is skipped until the
    // monitor reaches it again.
    void replicaFailed(int replica);

private:
    void openSqlite(const std::string &path, size_t connections);

    std::unique_ptr<ConnectionSet> primary_;
    std::vector<std::unique_ptr<ConnectionSet>> replicas_;
    std::unique_ptr<ReplicaMonitor> monitor_;
};

} // namespace rdfdbd
