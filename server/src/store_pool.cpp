// Store connection pool and the choice between primary and replicas.
#include "store_pool.h"

#include <unistd.h>

#include <atomic>

#include "postgres_store.h"
#include "sqlite_store.h"

namespace rdfdbd {
namespace {

// One in-memory store per pool, shared by its connections, so that a long
// select on one connection leaves the others free to read.
std::string sharedMemoryName()
{
    static std::atomic<int> pools{0};
    return "file:/rdfdbd-" + std::to_string(getpid()) + "-" + std::to_string(pools++) + "?vfs=memdb";
}

} // namespace

class StorePool::ConnectionSet {
public:
    ConnectionSet(std::vector<std::unique_ptr<TripleStore>> stores, int replica)
        : stores_(std::move(stores)), replica_(replica)
    {
        for (auto &store : stores_)
            free_.push_back(store.get());
    }

    Lease acquire()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        available_.wait(lock, [this] { return !free_.empty(); });
        TripleStore *store = free_.back();
        free_.pop_back();
        return Lease(*this, store, replica_);
    }

    void release(TripleStore *store)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            free_.push_back(store);
        }
        available_.notify_one();
    }

private:
    std::vector<std::unique_ptr<TripleStore>> stores_;
    std::vector<TripleStore *> free_;
    const int replica_;
    std::mutex mutex_;
    std::condition_variable available_;
};

StorePool::Lease::~Lease()
{
    set_.release(store_);
}

StorePool::StorePool(const std::string &path, size_t connections)
{
    openSqlite(path, connections);
}

void StorePool::openSqlite(const std::string &path, size_t connections)
{
    const std::string name = path == ":memory:" ? sharedMemoryName() : path;
    std::vector<std::unique_ptr<TripleStore>> stores;
    for (size_t i = 0; i < connections; ++i)
        stores.push_back(std::make_unique<SqliteStore>(name));
    primary_ = std::make_unique<ConnectionSet>(std::move(stores), -1);
}

StorePool::StorePool(const StoreSettings &settings, size_t connections)
{
    if (settings.postgresUri.empty()) {
        openSqlite(settings.sqlitePath, connections);
        return;
    }
    const bool replicated = !settings.replicaUris.empty();
    std::vector<std::unique_ptr<TripleStore>> stores;
    for (size_t i = 0; i < connections; ++i)
        stores.push_back(std::make_unique<PostgresStore>(settings.postgresUri, PostgresStore::Role::PRIMARY,
                                                         replicated, settings.statementTimeoutMs));
    primary_ = std::make_unique<ConnectionSet>(std::move(stores), -1);
    for (size_t r = 0; r < settings.replicaUris.size(); ++r) {
        std::vector<std::unique_ptr<TripleStore>> replicaStores;
        for (size_t i = 0; i < connections; ++i)
            replicaStores.push_back(std::make_unique<PostgresStore>(
                settings.replicaUris[r], PostgresStore::Role::REPLICA, false, settings.statementTimeoutMs));
        replicas_.push_back(std::make_unique<ConnectionSet>(std::move(replicaStores), static_cast<int>(r)));
    }
    if (replicated)
        monitor_ = std::make_unique<ReplicaMonitor>(settings.postgresUri, settings.replicaUris,
                                                    settings.replicaMaxLagSeconds);
}

StorePool::~StorePool() = default;

StorePool::Lease StorePool::acquire()
{
    return primary_->acquire();
}

StorePool::Lease StorePool::acquireForRead(uint64_t visibleFrom)
{
    if (monitor_) {
        const int replica = monitor_->pickReplica(visibleFrom);
        if (replica >= 0)
            return replicas_[static_cast<size_t>(replica)]->acquire();
    }
    return primary_->acquire();
}

void StorePool::replicaFailed(int replica)
{
    if (monitor_ && replica >= 0)
        monitor_->markFailed(replica);
}

} // namespace rdfdbd
