// thread_block_cache_win32.cpp - the thread's record in a TLS slot, given
// back from a TLS callback: the loader calls it when a thread ends and when
// the module (the DLL, or the program it is linked into) is unloaded, in a
// DLL and a program alike and without a DllMain of ours.
#include "thread_block_cache.h"

#include <windows.h>

#include <atomic>
#include <stdint.h>

namespace {

BlockCache *const ENDED = reinterpret_cast<BlockCache *>(THREAD_ENDED);

std::atomic<DWORD> slotIndex{TLS_OUT_OF_INDEXES};
// Set when the module is unloaded or the process ends: no more records.
std::atomic<bool> closed{false};

// TlsGetValue and TlsSetValue set the thread's last error; a block may be
// allocated between a failing call and the GetLastError that reads why.
void *readSlot(DWORD index)
{
    DWORD lastError = GetLastError();
    void *value = TlsGetValue(index);
    SetLastError(lastError);
    return value;
}

void writeSlot(DWORD index, void *value)
{
    DWORD lastError = GetLastError();
    TlsSetValue(index, value);
    SetLastError(lastError);
}

// The slot, made on first use; a thread that loses the race to make it
// frees its own.
DWORD ensureSlot()
{
    DWORD index = slotIndex.load(std::memory_order_acquire);
    if (index != TLS_OUT_OF_INDEXES)
        return index;
    DWORD lastError = GetLastError();
    DWORD made = TlsAlloc();
    if (made != TLS_OUT_OF_INDEXES && !slotIndex.compare_exchange_strong(index, made)) {
        TlsFree(made);
        made = index;
    }
    SetLastError(lastError);
    return made;
}

void endThisThread()
{
    DWORD index = slotIndex.load(std::memory_order_acquire);
    if (index == TLS_OUT_OF_INDEXES)
        return;
    BlockCache *cache = static_cast<BlockCache *>(readSlot(index));
    if (cache != nullptr && cache != ENDED)
        returnBlockCache(cache);
    writeSlot(index, ENDED);
}

void NTAPI onDetach(PVOID, DWORD reason, PVOID reserved)
{
    if (reason == DLL_THREAD_DETACH) {
        endThisThread();
    } else if (reason == DLL_PROCESS_DETACH) {
        closed.store(true);
        // A null `reserved` means FreeLibrary: the threads go on without
        // this module, so every record is freed, theirs included. When the
        // process ends the other threads are gone already and the heap
        // goes with the process.
        if (reserved == nullptr) {
            freeAllBlockCaches();
            DWORD index = slotIndex.exchange(TLS_OUT_OF_INDEXES);
            if (index != TLS_OUT_OF_INDEXES)
                TlsFree(index);
        }
    }
}

} // namespace

// The loader calls the callbacks between the C runtime's .CRT$XLA and
// .CRT$XLZ markers; `used` keeps the entry although nothing refers to it.
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK vesmerBlockCacheTlsCallback =
    onDetach;

void *readThreadSlot(void)
{
    DWORD index = slotIndex.load(std::memory_order_relaxed);
    return index != TLS_OUT_OF_INDEXES ? readSlot(index) : nullptr;
}

BlockCache *claimThreadBlockCache(void)
{
    if (closed.load(std::memory_order_relaxed))
        return nullptr;
    DWORD index = ensureSlot();
    if (index == TLS_OUT_OF_INDEXES || readSlot(index) == ENDED)
        return nullptr;
    BlockCache *cache = claimBlockCache();
    if (cache != nullptr)
        writeSlot(index, cache);
    return cache;
}
