// Store connection pool.
#include "store_pool.h"

namespace rdfdbd {

StorePool::StorePool(const std::string &path, size_t connections)
{
    if (path == ":memory:")
        connections = 1;
    for (size_t i = 0; i < connections; ++i) {
        stores_.push_back(std::make_unique<TripleStore>(path));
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
