// Watches the read replicas from a thread of its own: how far each has
// replayed the primary's WAL, and whether it is reachable and keeps up.
// Selects ask it which replica may serve them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rdfdbd {

class PostgresConnection;

class ReplicaMonitor {
public:
    ReplicaMonitor(std::string primaryUri, std::vector<std::string> replicaUris, double maxLagSeconds);
    ~ReplicaMonitor();
    ReplicaMonitor(const ReplicaMonitor &) = delete;
    ReplicaMonitor &operator=(const ReplicaMonitor &) = delete;

    // A usable replica that has replayed at least to visibleFrom, taken in
    // turn; -1 when there is none (the select goes to the primary).
    int pickReplica(uint64_t visibleFrom);
    void markFailed(int replica);

private:
    struct Replica;
    struct PrimarySample {
        std::chrono::steady_clock::time_point at;
        uint64_t position;
    };

    void watch();
    void checkOnce();
    void setUsable(Replica &replica, bool usable, const std::string &why);
    double lagSeconds(uint64_t replayed, std::chrono::steady_clock::time_point now) const;

    const std::string primaryUri_;
    const double maxLagSeconds_;
    std::vector<std::unique_ptr<Replica>> replicas_;
    std::unique_ptr<PostgresConnection> primary_; // the thread running checkOnce only
    std::deque<PrimarySample> primarySamples_;    // watcher thread only
    std::atomic<unsigned> nextReplica_{0};
    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;
    std::thread watcher_;
};

} // namespace rdfdbd
