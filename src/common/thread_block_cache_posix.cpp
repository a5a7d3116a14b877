// thread_block_cache_posix.cpp - the thread's record in a thread-local
// pointer, given back by a thread_local object's destructor when the
// thread ends. While such a destructor is pending the C library keeps the
// shared library loaded, so the destructor never runs unmapped code.
#include "thread_block_cache.h"

#include <stdint.h>

__thread BlockCache *threadBlockCacheSlot __attribute__((tls_model("initial-exec"))) = nullptr;

namespace {

BlockCache *const ENDED = reinterpret_cast<BlockCache *>(THREAD_ENDED);

struct ThreadEnd {
    bool armed = false;
    ~ThreadEnd()
    {
        if (threadBlockCacheSlot != nullptr && threadBlockCacheSlot != ENDED)
            returnBlockCache(threadBlockCacheSlot);
        threadBlockCacheSlot = ENDED;
    }
};
thread_local ThreadEnd threadEnd;

} // namespace

BlockCache *claimThreadBlockCache(void)
{
    if (threadBlockCacheSlot == ENDED)
        return nullptr;
    BlockCache *cache = claimBlockCache();
    if (cache == nullptr)
        return nullptr;
    threadBlockCacheSlot = cache;
    // Touching the object constructs it, which registers its destructor.
    threadEnd.armed = true;
    return cache;
}
