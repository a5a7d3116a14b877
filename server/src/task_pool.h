// A few threads that run queued jobs: password checks, kept off the threads
// that run queries. Jobs of a lower rank go first. Within a rank they go in
// order of arrival while the queue is short; once it is long (a flood) the
// newest go first, so that a client arriving after a burst is not kept
// waiting behind all of it (the burst's own clients wait, at worst until
// their login time limit).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rdfdbd {

class TaskPool {
public:
    explicit TaskPool(size_t threads);
    // Drops jobs not yet started and waits for the running ones.
    ~TaskPool();
    TaskPool(const TaskPool &) = delete;
    TaskPool &operator=(const TaskPool &) = delete;

    void post(std::function<void()> job, unsigned rank = 0);
    // The same as the destructor, earlier.
    void stop();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<std::pair<unsigned, uint64_t>, std::function<void()>> jobs_; // by rank, then arrival
    uint64_t arrivals_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace rdfdbd
