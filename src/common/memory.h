// memory.h - the library's only route to the heap.
//
// Every allocation of VesmerLib goes through these wrappers, so that a test
// build can make the Nth allocation fail and check that the failure path
// leaves nothing allocated behind (see memSetFailAt and memLiveBlocks).
// Blocks of up to 256 bytes that memFree takes back are kept in a cache of
// the calling thread for its next memAlloc of that size; the cache is given
// back to the heap when the thread ends. Any thread may free a block any
// thread allocated. A block is only ever released through memFree,
// memRealloc or memFreeInline (memory_inline.h, the inline paths of
// memAlloc and memFree for code that runs for every row), never the C
// library's free.
#ifndef VESMER_COMMON_MEMORY_H
#define VESMER_COMMON_MEMORY_H

#include <stddef.h>

void *memAlloc(size_t size);
void *memRealloc(void *block, size_t newSize);
void memFree(void *block);

// Overwrites `size` bytes with zeros in a way the compiler cannot drop;
// used on every buffer that held a password before it is freed, in
// VesmerLib, Colvane and the command line alike.
void wipeMemory(void *block, size_t size);

#ifdef _WIN32
// The helpers' part of the DllMain of a DLL that links them, to be called
// with every reason and `reserved` it gets: at DLL_THREAD_DETACH it gives
// the ending thread's cached blocks back (true when there were any), at
// DLL_PROCESS_DETACH it stops caching and, after FreeLibrary (a null
// `reserved`), frees every thread's cache. DllMain is where the loader of
// every Windows, XP included, tells a DLL loaded at run time that a thread
// ends. A program needs no call: the helpers hear of its threads' ends
// themselves.
bool memDllMain(unsigned long reason, void *reserved);
#endif

// Test hooks: only in vesmer_core, the build that tests and fuzzers link;
// the shared library and the benchmarks are built without them.
// memSetFailAt(n): the nth allocation from now on (1 = the next) fails, and
// only that one; 0 turns the injection off.
void memSetFailAt(long n);
// True while the failure memSetFailAt asked for has not happened yet: a
// sweep over every allocation of an operation ends at the first attempt
// that leaves it pending.
bool memFailurePending(void);
// Blocks allocated and not yet freed.
long memLiveBlocks(void);
// Freed blocks that the threads' caches hold for reuse, of all threads.
long memCachedBlocks(void);

#endif
