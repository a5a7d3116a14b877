// Job queue and its threads.
#include "task_pool.h"

#include <algorithm>
#include <climits>

namespace rdfdbd {
namespace {

constexpr size_t LONG_QUEUE = 8; // jobs waiting, beyond which the newest go first

} // namespace

TaskPool::TaskPool(size_t threads)
{
    for (size_t i = 0; i < threads; ++i)
        threads_.emplace_back([this] { loop(); });
}

TaskPool::~TaskPool()
{
    stop();
}

void TaskPool::post(std::function<void()> job, unsigned rank)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
            return;
        // The top rank stays free, so that "the next rank" always exists.
        jobs_.emplace(std::make_pair(std::min(rank, UINT_MAX - 1), arrivals_++), std::move(job));
    }
    wake_.notify_one();
}

void TaskPool::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (std::thread &thread : threads_)
        thread.join();
    threads_.clear();
}

void TaskPool::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            auto next = jobs_.begin();
            if (jobs_.size() > LONG_QUEUE)
                next = std::prev(jobs_.lower_bound({next->first.first + 1, 0})); // the newest of its rank
            job = std::move(next->second);
            jobs_.erase(next);
        }
        job();
    }
}

} // namespace rdfdbd
