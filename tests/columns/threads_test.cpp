// threads_test.cpp - objects on several apartment threads at once, while
// the settings are read anew.
#include "server_fixture.h"

#include "common/memory.h"
#include "connection_pool.h"
#include "module_state.h"
#include "settings.h"

#include <objbase.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const int THREAD_COUNT = 4;
const int OBJECTS_PER_THREAD = 10;

struct FileCase {
    const wchar_t *file;
    DWORD pid;
    HRESULT result;
    const wchar_t *text;
};

const FileCase FILES[] = {
    {L"Harbour Lights {LUID1}.mp3", 0, S_OK, L"Harbour Lights"},
    {L"Duet {LUID3}.mp3", 1, S_OK, L"Anja Vesterlund,The Quiet Harbour"},
    {L"notes.txt", 0, S_FALSE, L"<untouched>"},
};

TEST_F(ServerBackedColumns, ApartmentThreadsShareSettingsAndPool)
{
    std::atomic<int> wrongAnswers{0};
    std::atomic<bool> finished{false};
    std::thread rereader([&finished] {
        while (!finished)
            readSettings();
    });
    std::vector<std::thread> apartments;
    for (int t = 0; t < THREAD_COUNT; ++t) {
        apartments.emplace_back([&wrongAnswers] {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            for (int i = 0; i < OBJECTS_PER_THREAD; ++i) {
                IColumnProvider *provider = makeProvider();
                for (const FileCase &c : FILES) {
                    std::wstring text;
                    if (itemText(provider, c.pid, c.file, &text) != c.result || text != c.text)
                        ++wrongAnswers;
                }
                provider->Release();
            }
            CoUninitialize();
        });
    }
    for (std::thread &apartment : apartments)
        apartment.join();
    finished = true;
    rereader.join();

    EXPECT_EQ(wrongAnswers, 0);
    EXPECT_EQ(moduleRefCount(), 0);
    // Every record ever opened is either pooled or closed: after a trim the
    // pool holds one, and once that is closed no block of Colvane is left
    // but its settings.
    trimPool();
    ProviderConnection *kept = popConnection();
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(popConnection(), nullptr);
    closeProviderConnection(kept);
    EXPECT_EQ(memLiveBlocks(), blocksAttached_);
    ServerCounts counts = server_->counts();
    EXPECT_LE(counts.logins, THREAD_COUNT * OBJECTS_PER_THREAD);
    EXPECT_GE(counts.logins, 1);
}

} // namespace
