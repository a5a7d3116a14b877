// server_fixture.cpp - see server_fixture.h.
#include "server_fixture.h"

#include "column_items.h"
#include "common/memory.h"
#include "connection_pool.h"
#include "module_state.h"
#include "process_lifecycle.h"
#include "value_fetch.h"

TestServer *ServerBackedColumns::server_ = nullptr;

void ServerBackedColumns::SetUpTestSuite()
{
    server_ = new TestServer(columnsTestCatalogues());
}

void ServerBackedColumns::TearDownTestSuite()
{
    delete server_;
    server_ = nullptr;
}

void ServerBackedColumns::SetUp()
{
    ASSERT_NE(server_, nullptr);
    server_->start();
    registry_ = std::make_unique<IsolatedRegistry>();
    storePort(server_->port());
    server_->markCounts();
    blocksBefore_ = memLiveBlocks();
    colvaneProcessAttach();
    blocksAttached_ = memLiveBlocks();
}

void ServerBackedColumns::TearDown()
{
    closePooledConnections();
    colvaneProcessDetach(false);
    // A test that stopped the server left it alone for a while.
    resetFetchBackOff();
    EXPECT_EQ(moduleRefCount(), 0) << "an object is still alive";
    EXPECT_EQ(memLiveBlocks(), blocksBefore_) << "Colvane left blocks behind";
    registry_.reset();
}

void ServerBackedColumns::storePort(unsigned port)
{
    storeRawValue(HKEY_CURRENT_USER, SETTINGS_KEY_PATHS[0], "Port", REG_DWORD, registryDword(port));
}

IColumnProvider *ServerBackedColumns::makeProvider()
{
    return makeColumnProvider();
}

HRESULT ServerBackedColumns::itemText(IColumnProvider *provider, DWORD pid, const std::wstring &name,
                                      std::wstring *text)
{
    return columnItemText(provider, pid, name, text);
}

void ServerBackedColumns::closePooledConnections()
{
    // The column provider's connections, then the property handler's.
    for (bool timeLimited : {false, true}) {
        while (ProviderConnection *connection = popConnection(timeLimited))
            closeProviderConnection(connection);
    }
}
