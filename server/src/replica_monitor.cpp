// Replica positions and health, refreshed ten times a second.
#include "replica_monitor.h"

#include <cmath>
#include <iostream>

#include "postgres_connection.h"
#include "postgres_store.h"

namespace rdfdbd {
namespace {

constexpr auto CHECK_INTERVAL = std::chrono::milliseconds(100);
// A server that has not answered the watcher by then is taken as away: a
// stopped one may still have its kernel acknowledge every packet.
constexpr int QUERY_TIMEOUT_MS = 1000;

} // namespace

struct ReplicaMonitor::Replica {
    std::string uri;
    std::unique_ptr<PostgresConnection> connection; // watcher thread only
    std::atomic<uint64_t> replayed{0};
    std::atomic<bool> usable{false};
    bool reported = false;      // the state below has been logged
    bool reportedUsable = true; // what was logged last
};

ReplicaMonitor::ReplicaMonitor(std::string primaryUri, std::vector<std::string> replicaUris,
                               double maxLagSeconds)
    : primaryUri_(std::move(primaryUri)), maxLagSeconds_(maxLagSeconds)
{
    for (std::string &uri : replicaUris) {
        replicas_.push_back(std::make_unique<Replica>());
        replicas_.back()->uri = std::move(uri);
    }
    checkOnce();
    watcher_ = std::thread([this] { watch(); });
}

ReplicaMonitor::~ReplicaMonitor()
{
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    watcher_.join();
}

int ReplicaMonitor::pickReplica(uint64_t visibleFrom)
{
    const size_t count = replicas_.size();
    const unsigned start = nextReplica_.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < count; ++i) {
        const size_t index = (start + i) % count;
        const Replica &replica = *replicas_[index];
        // The position seen is never ahead of the replica: it only grows.
        if (replica.usable.load() && replica.replayed.load() >= visibleFrom)
            return static_cast<int>(index);
    }
    return -1;
}

void ReplicaMonitor::markFailed(int replica)
{
    replicas_[static_cast<size_t>(replica)]->usable.store(false);
}

void ReplicaMonitor::watch()
{
    std::unique_lock<std::mutex> lock(stopMutex_);
    while (!stopSignal_.wait_for(lock, CHECK_INTERVAL, [this] { return stopping_; })) {
        lock.unlock();
        checkOnce();
        lock.lock();
    }
}

double ReplicaMonitor::lagSeconds(uint64_t replayed, std::chrono::steady_clock::time_point now) const
{
    // The oldest primary position the replica has not replayed yet says
    // since when it has been behind.
    for (const PrimarySample &sample : primarySamples_)
        if (sample.position > replayed)
            return std::chrono::duration<double>(now - sample.at).count();
    return 0;
}

void ReplicaMonitor::checkOnce()
{
    const auto now = std::chrono::steady_clock::now();
    try {
        if (!primary_)
            primary_ = std::make_unique<PostgresConnection>(primaryUri_, true);
        const auto position = primary_->firstRowWithin("SELECT pg_current_wal_lsn()::text", QUERY_TIMEOUT_MS);
        const uint64_t current = position.size() == 1 && position[0] ? parseWalPosition(*position[0]) : 0;
        if (primarySamples_.empty() || primarySamples_.back().position < current)
            primarySamples_.push_back({now, current});
    } catch (const std::exception &) {
        primary_.reset(); // unknown while the primary is away; replicas keep their state
    }
    // Samples older than the bound tell no more than that a replica is too far behind.
    const auto horizon = std::chrono::duration<double>(maxLagSeconds_ * 2 + 1);
    while (primarySamples_.size() > 1 && now - primarySamples_.front().at > horizon &&
           primarySamples_[1].at < now - horizon)
        primarySamples_.pop_front();

    for (auto &entry : replicas_) {
        Replica &replica = *entry;
        try {
            if (!replica.connection) {
                replica.connection = std::make_unique<PostgresConnection>(replica.uri, true);
                PostgresStore::checkSchemaVersion(*replica.connection);
            }
            // A promoted standby keeps its last replayed position for good;
            // it serves selects only as a replica again.
            const auto replay = replica.connection->firstRowWithin(
                "SELECT pg_is_in_recovery(), pg_last_wal_replay_lsn()::text", QUERY_TIMEOUT_MS);
            if (replay.size() != 2 || replay[0] != "t" || !replay[1]) {
                setUsable(replica, false, "it is no standby replaying the primary's WAL");
                continue;
            }
            const uint64_t replayed = parseWalPosition(*replay[1]);
            if (replayed > replica.replayed.load())
                replica.replayed.store(replayed);
            const double lag = lagSeconds(replayed, now);
            if (lag > maxLagSeconds_)
                setUsable(replica, false,
                          "it lags more than " + std::to_string(std::llround(maxLagSeconds_ * 1000)) + " ms");
            else
                setUsable(replica, true, {});
        } catch (const std::exception &error) {
            replica.connection.reset();
            setUsable(replica, false, error.what());
        }
    }
}

void ReplicaMonitor::setUsable(Replica &replica, bool usable, const std::string &why)
{
    replica.usable.store(usable);
    if (replica.reported && replica.reportedUsable == usable)
        return;
    // The first usable state goes unsaid; every change after it is said once.
    if (replica.reported || !usable) {
        if (usable)
            std::cerr << "rdfdbd: read replica " << replica.uri << " serves selects again\n";
        else
            std::cerr << "rdfdbd: read replica " << replica.uri << " skipped: " << why << "\n";
    }
    replica.reported = true;
    replica.reportedUsable = usable;
}

} // namespace rdfdbd
