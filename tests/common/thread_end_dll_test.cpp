// A thread's cached blocks in a DLL loaded at run time, as Explorer loads
// Colvane and the VesmerLib it imports: they come back through the DLL's
// DllMain, which ThreadEndProbe.dll counts. Wine would also run a TLS
// callback of such a DLL; the loader of Windows XP would not.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

namespace {

struct Probe {
    HMODULE module = nullptr;
    void *(*alloc)(size_t) = nullptr;
    void (*release)(void *) = nullptr;
    long (*cachedBlocks)() = nullptr;
    long (*liveBlocks)() = nullptr;
    long (*giveBacks)() = nullptr;
};

template <typename Function> void find(HMODULE module, const char *name, Function &function)
{
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

TEST(ThreadEndInADll, EachThreadThatCachedGivesItsBlocksBackThroughDllMain)
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wcscpy(wcsrchr(path, L'\\') + 1, L"ThreadEndProbe.dll");
    Probe probe;
    probe.module = LoadLibraryW(path);
    ASSERT_NE(probe.module, nullptr);
    find(probe.module, "probeAlloc", probe.alloc);
    find(probe.module, "probeFree", probe.release);
    find(probe.module, "probeCachedBlocks", probe.cachedBlocks);
    find(probe.module, "probeLiveBlocks", probe.liveBlocks);
    find(probe.module, "probeGiveBacks", probe.giveBacks);
    ASSERT_TRUE(probe.alloc && probe.release && probe.cachedBlocks && probe.liveBlocks && probe.giveBacks);

    long cached = probe.cachedBlocks();
    long live = probe.liveBlocks();
    long giveBacks = probe.giveBacks();
    const int THREADS = 4;
    for (int t = 0; t < THREADS; ++t) {
        std::thread thread([&probe] {
            long before = probe.cachedBlocks();
            void *blocks[] = {probe.alloc(8), probe.alloc(60), probe.alloc(250)};
            for (void *block : blocks)
                probe.release(block);
            EXPECT_EQ(probe.cachedBlocks() - before, 3);
        });
        thread.join();
    }
    // A thread that never allocated there has nothing to give back.
    std::thread idle([] {});
    idle.join();
    EXPECT_EQ(probe.giveBacks() - giveBacks, THREADS);
    EXPECT_EQ(probe.cachedBlocks(), cached);
    EXPECT_EQ(probe.liveBlocks(), live);
    FreeLibrary(probe.module);
}

} // namespace
