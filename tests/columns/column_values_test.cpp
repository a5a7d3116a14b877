// column_values_test.cpp - column texts as the database holds them.
#include "server_fixture.h"

#include "allocation_sweep.h"
#include "colvane_ids.h"
#include "common/memory.h"
#include "connection_pool.h"
#include "settings.h"

namespace {

const std::wstring UNTOUCHED = L"<untouched>";

struct ValueCase {
    const wchar_t *file;
    DWORD pid;
    HRESULT result;
    std::wstring text;
};

TEST_F(ServerBackedColumns, TextsAsStored)
{
    const ValueCase cases[] = {
        {L"Harbour Lights {LUID1}.mp3", 0, S_OK, L"Harbour Lights"},
        {L"Harbour Lights {LUID1}.mp3", 1, S_OK, L"The Quiet Harbour"},
        {L"Caf\u00e9 {LUID2}.mp3", 0, S_OK, L"Caf\u00e9 Nocturne"},
        // Several values joined by "," in the order they arrive.
        {L"Duet {LUID3}.mp3", 1, S_OK, L"Anja Vesterlund,The Quiet Harbour"},
        {L"Winterreise {LUID4}.ogg", 0, S_OK, L"Winterreise,Winter Journey"},
        {L"{LUID901}.mp3", 0, S_OK,
         L"The first of three titles, long enough to matter,The second of three titles, long enough "
         L"to matter,The third of three titles, long enough to matter"},
        // Non-ASCII texts arrive as UTF-8 and leave as the same characters.
        {L"{LUID6}.mp3", 0, S_OK, L"\u017burawie nad Wis\u0142\u0105"},
        {L"{LUID7}.flac", 0, S_OK, L"\u591c\u306e\u96ea"},
        {L"{LUID7}.flac", 1, S_OK, L"K\u014dri Ensemble"},
        {L"{LUID8}.mp3", 0, S_OK, L"Say \"Hi\" \\ Bye\tAgain"},
        // Identified, but nothing literal to show: an empty text.
        {L"Untitled {LUID5}.mp3", 0, S_OK, L""},
        {L"{LUID900}.mp3", 0, S_OK, L""},
        {L"{LUID999}.mp3", 0, S_OK, L""},
        // Not identified: S_FALSE, and the VARIANT is left alone.
        {L"notes.txt", 0, S_FALSE, UNTOUCHED},
        {L"{LUID1}\\notes.txt", 1, S_FALSE, UNTOUCHED},
        // Identification comes before the column's pid is looked at.
        {L"notes.txt", 2, S_FALSE, UNTOUCHED},
        {L"{LUID1}.mp3", 2, E_INVALIDARG, UNTOUCHED},
        // A name that is not valid UTF-16 (an unpaired surrogate) does not
        // convert; it must not identify the record its rest names.
        {L"{LUID1\xD800}.mp3", 0, E_UNEXPECTED, UNTOUCHED},
        {L"{LUID1\xDC00}.mp3", 1, E_UNEXPECTED, UNTOUCHED},
        {L"Harbour \xD800 {LUID1}.mp3", 0, E_UNEXPECTED, UNTOUCHED},
        {L"{LUID1}.mp3\xDBFF", 0, E_UNEXPECTED, UNTOUCHED},
        // A paired surrogate is a character like any other.
        {L"\U0001F3B5 {LUID1}.mp3", 0, S_OK, L"Harbour Lights"},
    };
    IColumnProvider *provider = makeProvider();
    ASSERT_NE(provider, nullptr);
    for (const ValueCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "pid " << c.pid << " of " << std::string(c.file, c.file + wcslen(c.file)));
        std::wstring text;
        EXPECT_EQ(itemText(provider, c.pid, c.file, &text), c.result);
        EXPECT_EQ(text, c.text);
    }
    provider->Release();
    EXPECT_EQ(server_->counts().logins, 1) << "one object, one login: no file cost a reconnect";
}

TEST_F(ServerBackedColumns, ForeignColumnOpensNoConnection)
{
    IColumnProvider *provider = makeProvider();
    SHCOLUMNID foreign = {CLSID_VesmerColumnProvider, 0};
    SHCOLUMNDATA file = {};
    lstrcpyW(file.wszFile, L"C:\\music\\{LUID1}.mp3");
    VARIANT value;
    value.vt = VT_EMPTY;
    EXPECT_EQ(provider->GetItemData(&foreign, &file, &value), E_INVALIDARG);
    EXPECT_EQ(value.vt, VT_EMPTY);
    provider->Release();
    EXPECT_EQ(server_->counts().connections, 0);
}

TEST_F(ServerBackedColumns, AllocationFailuresLeaveNothingBehind)
{
    bool sawOutOfMemory = false;
    IColumnProvider *provider = nullptr;
    std::wstring text;
    auto prepare = [&] {
        provider = makeProvider();
        ASSERT_NE(provider, nullptr);
        text.clear();
    };
    auto readText = [&] {
        return provider == nullptr ? E_FAIL : itemText(provider, 1, L"Duet {LUID3}.mp3", &text);
    };
    auto check = [&](HRESULT result, bool allocationFailed) {
        if (result == S_OK) {
            EXPECT_EQ(text, L"Anja Vesterlund,The Quiet Harbour");
        } else {
            EXPECT_TRUE(allocationFailed);
            EXPECT_TRUE(result == E_OUTOFMEMORY || result == E_UNEXPECTED) << std::hex << result;
            EXPECT_EQ(text, UNTOUCHED);
            sawOutOfMemory |= result == E_OUTOFMEMORY;
        }
        if (provider != nullptr)
            provider->Release();
        // A failed copy of a default leaves a setting unset until the next reading.
        readSettings();
        closePooledConnections();
        EXPECT_EQ(memLiveBlocks(), blocksAttached_);
    };
    failEachAllocationInTurn(prepare, readText, check);
    EXPECT_TRUE(sawOutOfMemory);
}

} // namespace
