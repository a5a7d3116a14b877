// connection_pool_test.cpp - connections handed on between objects, and
// replaced when the server went away.
#include "server_fixture.h"

#include "common/memory.h"
#include "connection_pool.h"
#include "process_lifecycle.h"
#include "settings.h"

#include <vector>

namespace {

const wchar_t *const TRACK = L"Harbour Lights {LUID1}.mp3";
const std::wstring TRACK_TITLE = L"Harbour Lights";

// A pool record over a connection of its own, as a slot would make it.
ProviderConnection *openRecord(unsigned port)
{
    RdfdbCredentials admin = {"admin", ""};
    RdfdbConnection *rdfdbConnection = nullptr;
    MetadataConnection *metadataConnection = nullptr;
    if (RDFDB_Connect("127.0.0.1", static_cast<int>(port), 0, &admin, &rdfdbConnection) != VL_OK)
        return nullptr;
    VL_Connect(rdfdbConnection, "foo", &metadataConnection);
    ProviderConnection *record = static_cast<ProviderConnection *>(memAlloc(sizeof(ProviderConnection)));
    *record =
        ProviderConnection{nullptr, rdfdbConnection, metadataConnection, false, currentSettingsGeneration()};
    return record;
}

TEST_F(ServerBackedColumns, ObjectsInTurnShareOneLogin)
{
    for (int object = 0; object < 5; ++object) {
        IColumnProvider *provider = makeProvider();
        std::wstring text;
        for (int request = 0; request < 3; ++request) {
            EXPECT_EQ(itemText(provider, 0, TRACK, &text), S_OK);
            EXPECT_EQ(text, TRACK_TITLE);
        }
        provider->Release();
    }
    ServerCounts counts = server_->counts();
    EXPECT_EQ(counts.connections, 1);
    EXPECT_EQ(counts.logins, 1);
}

TEST_F(ServerBackedColumns, TrimKeepsOnlyTheRecordPushedLast)
{
    trimPool();
    EXPECT_EQ(popConnection(), nullptr) << "trimming an empty pool makes nothing";

    ProviderConnection *only = openRecord(server_->port());
    pushConnection(only);
    trimPool();
    EXPECT_EQ(popConnection(), only) << "a pool of one keeps it";

    ProviderConnection *first = openRecord(server_->port());
    ProviderConnection *second = openRecord(server_->port());
    pushConnection(first);
    pushConnection(second);
    pushConnection(only);
    long blocks = memLiveBlocks();
    trimPool();
    EXPECT_EQ(memLiveBlocks(), blocks - 2) << "the two records below the top are closed";
    EXPECT_EQ(popConnection(), only);
    EXPECT_EQ(popConnection(), nullptr);
    closeProviderConnection(only);
}

// FreeLibrary closes every pooled connection, of both faces: none stays
// open on the server until the process ends.
TEST_F(ServerBackedColumns, DetachClosesEveryPooledConnection)
{
    ProviderConnection *first = openRecord(server_->port());
    ProviderConnection *last = openRecord(server_->port());
    last->forPropertyHandler = true;
    pushConnection(first);
    pushConnection(last);
    colvaneProcessDetach(false);
    EXPECT_EQ(popConnection(false), nullptr);
    EXPECT_EQ(popConnection(true), nullptr);
    colvaneProcessAttach();
}

TEST_F(ServerBackedColumns, NextObjectTakesTheConnectionPushedLast)
{
    std::vector<IColumnProvider *> providers;
    std::wstring text;
    for (int i = 0; i < 3; ++i) {
        providers.push_back(makeProvider());
        EXPECT_EQ(itemText(providers.back(), 0, TRACK, &text), S_OK);
    }
    for (IColumnProvider *provider : providers)
        provider->Release();
    EXPECT_EQ(server_->counts().logins, 3);

    // Its first request re-reads the settings, which trims the pool to the
    // record pushed last, and takes that one.
    IColumnProvider *next = makeProvider();
    EXPECT_EQ(itemText(next, 0, TRACK, &text), S_OK);
    EXPECT_EQ(server_->counts().logins, 3);
    next->Release();
    ProviderConnection *kept = popConnection();
    EXPECT_NE(kept, nullptr);
    EXPECT_EQ(popConnection(), nullptr) << "the older records were closed";
    closeProviderConnection(kept);
}

TEST_F(ServerBackedColumns, RestartedServerCostsOneReconnect)
{
    IColumnProvider *holder = makeProvider();
    std::wstring text;
    ASSERT_EQ(itemText(holder, 0, TRACK, &text), S_OK);

    // The held connection died with the server.
    server_->restart();
    EXPECT_EQ(itemText(holder, 0, TRACK, &text), S_OK);
    EXPECT_EQ(text, TRACK_TITLE);
    EXPECT_EQ(server_->counts().logins, 1);
    holder->Release();

    // The pooled connection dies the same way; the next object replaces it once.
    server_->restart();
    IColumnProvider *next = makeProvider();
    EXPECT_EQ(itemText(next, 1, TRACK, &text), S_OK);
    EXPECT_EQ(text, L"The Quiet Harbour");
    EXPECT_EQ(server_->counts().logins, 1);
    next->Release();
}

TEST_F(ServerBackedColumns, ServerDownGivesUnexpected)
{
    IColumnProvider *holder = makeProvider();
    std::wstring text;
    ASSERT_EQ(itemText(holder, 0, TRACK, &text), S_OK);
    server_->stop();

    EXPECT_EQ(itemText(holder, 0, TRACK, &text), E_UNEXPECTED);
    EXPECT_EQ(text, L"<untouched>");
    IColumnProvider *fresh = makeProvider();
    EXPECT_EQ(itemText(fresh, 0, L"notes.txt", &text), E_UNEXPECTED)
        << "no connection comes before identification";
    EXPECT_EQ(text, L"<untouched>");
    holder->Release();
    fresh->Release();
    EXPECT_EQ(popConnection(), nullptr) << "no dead connection goes to the pool";
    server_->start();
}

} // namespace
