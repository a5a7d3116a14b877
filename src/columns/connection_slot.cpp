// connection_slot.cpp - opening, replacing and handing on a slot's connection.
#include "connection_slot.h"

#include "common/memory.h"
#include "fetch_failure.h"
#include "settings.h"

namespace {

ProviderConnection *connectWith(const SettingValues &settings, LONG generation, DWORD timeoutMilliseconds,
                                bool forPropertyHandler, HRESULT *failure)
{
    // A setting is unset only when memory ran out while it was read.
    if (settings.hostName == nullptr || settings.databaseName == nullptr || settings.userName == nullptr ||
        settings.password == nullptr) {
        *failure = E_OUTOFMEMORY;
        return nullptr;
    }
    RdfdbCredentials credentials = {settings.userName, settings.password};
    RdfdbConnection *rdfdbConnection = nullptr;
    ResultCode connected =
        timeoutMilliseconds == 0
            ? RDFDB_Connect(settings.hostName, static_cast<int>(settings.port), 0, &credentials,
                            &rdfdbConnection)
            : RDFDB_ConnectWithTimeout(settings.hostName, static_cast<int>(settings.port), 0, &credentials,
                                       static_cast<int>(timeoutMilliseconds), &rdfdbConnection);
    if (connected != VL_OK) {
        *failure = connected == VL_E_OUT_OF_MEMORY ? E_OUTOFMEMORY : connectFailure(connected);
        return nullptr;
    }
    MetadataConnection *metadataConnection = nullptr;
    ResultCode opened = VL_Connect(rdfdbConnection, settings.databaseName, &metadataConnection);
    if (opened != VL_OK) {
        *failure = opened == VL_E_OUT_OF_MEMORY ? E_OUTOFMEMORY : FETCH_E_DATABASE_NAME;
        RDFDB_Disconnect(rdfdbConnection);
        return nullptr;
    }
    ProviderConnection *record = static_cast<ProviderConnection *>(memAlloc(sizeof(ProviderConnection)));
    if (record == nullptr) {
        *failure = E_OUTOFMEMORY;
        VL_Disconnect(metadataConnection);
        RDFDB_Disconnect(rdfdbConnection);
        return nullptr;
    }
    *record =
        ProviderConnection{nullptr, rdfdbConnection, metadataConnection, forPropertyHandler, generation};
    return record;
}

} // namespace

// A private copy of the settings, so that the settings lock is not held
// while the network is waited for.
ProviderConnection *openNewConnection(DWORD timeoutMilliseconds, bool forPropertyHandler, HRESULT *failure)
{
    HRESULT ignored = S_OK;
    if (failure == nullptr)
        failure = &ignored;
    SettingValues settings;
    LONG generation = 0;
    if (!copySettings(&settings, &generation)) {
        *failure = E_OUTOFMEMORY;
        return nullptr;
    }
    ProviderConnection *record =
        connectWith(settings, generation, timeoutMilliseconds, forPropertyHandler, failure);
    releaseSettingValues(&settings);
    return record;
}

namespace {

// A pooled connection is taken untested: a dead one is replaced when its
// first metadata query fails.
void openConnection(ConnectionSlot *slot, DWORD timeoutMilliseconds, HRESULT *failure)
{
    slot->held = popConnection();
    if (slot->held == nullptr)
        slot->held = openNewConnection(timeoutMilliseconds, false, failure);
}

} // namespace

MetadataConnection *currentConnection(const ConnectionSlot *slot)
{
    return slot->held != nullptr ? slot->held->metadataConnection : nullptr;
}

bool slotIsStale(const ConnectionSlot *slot)
{
    return slot->held != nullptr && slot->held->generation != currentSettingsGeneration();
}

void reconnect(ConnectionSlot *slot, bool rereadSettings, DWORD timeoutMilliseconds, HRESULT *failure)
{
    if (slot->held != nullptr) {
        closeProviderConnection(slot->held);
        slot->held = nullptr;
    }
    if (rereadSettings)
        readSettings();
    openConnection(slot, timeoutMilliseconds, failure);
}

void limitSlotWaits(ConnectionSlot *slot, DWORD timeoutMilliseconds)
{
    if (slot->held != nullptr)
        RDFDB_SetTimeLimit(slot->held->rdfdbConnection,
                           timeoutMilliseconds != 0 ? static_cast<int>(timeoutMilliseconds) : 1);
}

void releaseSlot(ConnectionSlot *slot)
{
    if (slot->held != nullptr) {
        pushConnection(slot->held);
        slot->held = nullptr;
    }
}
