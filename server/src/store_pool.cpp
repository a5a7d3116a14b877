// Store connection pool.
#include "store_pool.h"

#include <unistd.h>

#include <atomic>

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

StorePool::StorePool(const std::string &path, size_t connections)
{
    const std::string name = path == ":memory:" ? sharedMemoryName() : path;
    for (size_t i = 0; i < connections; ++i) {
        stores_.push_back(std::make_unique<TripleStore>(name));
        free_.push_back(stores_.back().get());
    }
}

StorePool::Lease StorePool::acquire()
{
    std::unique_lock<std::mutex> lock(mutex_);
    available_.wait(lock, [this] { return !free_.empty(); });
    TripleStore *store = free_.back();
    free_.pop_back();
    return Lease(*this, store);
}

void StorePool::release(TripleStore *store)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        free_.push_back(store);
    }
    available_.notify_one();
}

} // namespace rdfdbd
