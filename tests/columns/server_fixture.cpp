// server_fixture.cpp - see server_fixture.h.
#include "server_fixture.h"

#include "class_factory.h"
#include "colvane_ids.h"
#include "common/memory.h"
#include "connection_pool.h"
#include "module_state.h"
#include "process_lifecycle.h"

#include <shlguid.h>

namespace {

const LONG UNTOUCHED_MARK = 0x5eed;

} // namespace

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
    IClassFactory *factory = nullptr;
    if (getClassObject(CLSID_VesmerColumnProvider, IID_IClassFactory, reinterpret_cast<void **>(&factory)) !=
        S_OK)
        return nullptr;
    IColumnProvider *provider = nullptr;
    factory->CreateInstance(nullptr, IID_IColumnProvider, reinterpret_cast<void **>(&provider));
    factory->Release();
    return provider;
}

HRESULT ServerBackedColumns::itemText(IColumnProvider *provider, DWORD pid, const std::wstring &name,
                                      std::wstring *text)
{
    SHCOLUMNID column = {FMTID_VesmerColumns, pid};
    SHCOLUMNDATA file = {};
    std::wstring path = L"C:\\music\\" + name;
    lstrcpynW(file.wszFile, path.c_str(), MAX_PATH);
    VARIANT value;
    value.vt = VT_I4;
    value.lVal = UNTOUCHED_MARK;
    HRESULT result = provider->GetItemData(&column, &file, &value);
    if (value.vt == VT_I4 && value.lVal == UNTOUCHED_MARK) {
        *text = L"<untouched>";
    } else if (value.vt == VT_BSTR) {
        *text = std::wstring(value.bstrVal, SysStringLen(value.bstrVal));
        SysFreeString(value.bstrVal);
    } else {
        *text = L"<vt " + std::to_wstring(value.vt) + L">";
    }
    return result;
}

void ServerBackedColumns::closePooledConnections()
{
    // The column provider's connections, then the property handler's.
    for (bool timeLimited : {false, true}) {
        while (ProviderConnection *connection = popConnection(timeLimited))
            closeProviderConnection(connection);
    }
}
