// thread_block_cache_win32.cpp - the thread's record in a TLS slot, given
// back when the thread ends. In a DLL its DllMain says so (memDllMain): the
// loader of Windows XP and Server 2003 runs no TLS callback of a DLL loaded
// at run time, as Explorer loads Colvane and the VesmerLib it imports, but
// it calls every DllMain. A program has no DllMain, and every loader runs
// the TLS callbacks of the program's own image: there the callback below
// says so. It does nothing in a DLL, so a module has one way only.
#include "thread_block_cache.h"

#include "memory.h"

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

bool endThisThread()
{
    DWORD index = slotIndex.load(std::memory_order_acquire);
    if (index == TLS_OUT_OF_INDEXES)
        return false;
    BlockCache *cache = static_cast<BlockCache *>(readSlot(index));
    bool held = cache != nullptr && cache != ENDED;
    if (held)
        returnBlockCache(cache);
    writeSlot(index, ENDED);
    return held;
}

void closeCaches(bool processEnding)
{
    closed.store(true);
    // After FreeLibrary the threads go on without this module, so every
    // record is freed, theirs included. When the process ends the other
    // threads are gone already and the heap goes with the process.
    if (!processEnding) {
        freeAllBlockCaches();
        DWORD index = slotIndex.exchange(TLS_OUT_OF_INDEXES);
        if (index != TLS_OUT_OF_INDEXES)
            TlsFree(index);
    }
}

bool isDllImage(const void *image)
{
    const IMAGE_DOS_HEADER *dos = static_cast<const IMAGE_DOS_HEADER *>(image);
    const IMAGE_NT_HEADERS *nt =
        reinterpret_cast<const IMAGE_NT_HEADERS *>(static_cast<const char *>(image) + dos->e_lfanew);
    return (nt->FileHeader.Characteristics & IMAGE_FILE_DLL) != 0;
}

// A program's thread ends and its own end; a program's image is unloaded
// only with its process.
void NTAPI onProgramEvent(PVOID image, DWORD reason, PVOID)
{
    if (isDllImage(image))
        return;
    if (reason == DLL_THREAD_DETACH)
        endThisThread();
    else if (reason == DLL_PROCESS_DETACH)
        closeCaches(true);
}

} // namespace

// The loader calls the callbacks between the C runtime's .CRT$XLA and
// .CRT$XLZ markers; `used` keeps the entry although nothing refers to it.
extern "C" __attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK vesmerBlockCacheTlsCallback =
    onProgramEvent;

bool memDllMain(unsigned long reason, void *reserved)
{
    if (reason == DLL_THREAD_DETACH)
        return endThisThread();
    if (reason == DLL_PROCESS_DETACH)
        closeCaches(reserved != nullptr);
    return false;
}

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
