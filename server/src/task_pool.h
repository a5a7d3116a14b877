// A few threads that run queued jobs in order of arrival: password checks,
// kept off the threads that run queries.
#pragma once

#include <condition_variable>
#include <deque>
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

    void post(std::function<void()> job);
    // The same as the destructor, earlier.
    void stop();

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace rdfdbd
