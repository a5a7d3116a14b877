// A fixed set of store connections shared by the worker threads. A file
// store gets one SQLite connection per worker (WAL lets readers run beside
// the writer); an in-memory store is one SQLite memdb database that as many
// connections share (readers side by side, a writer waits for them).
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "triple_store.h"

namespace rdfdbd {

class StorePool {
public:
    StorePool(const std::string &path, size_t connections);

    class Lease {
    public:
        Lease(StorePool &pool, TripleStore *store) : pool_(pool), store_(store)
        {
        }
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease()
        {
            pool_.release(store_);
        }
        TripleStore &operator*() const
        {
            return *store_;
        }
        TripleStore *operator->() const
        {
            return store_;
        }

    private:
        StorePool &pool_;
        TripleStore *store_;
    };

    // Blocks until a connection is free.
    Lease acquire();

private:
    void release(TripleStore *store);

    std::vector<std::unique_ptr<TripleStore>> stores_;
    std::vector<TripleStore *> free_;
    std::mutex mutex_;
    std::condition_variable available_;
};

} // namespace rdfdbd
