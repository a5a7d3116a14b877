// connection_slot.cpp - opening, replacing and handing on a slot's connection.
#include "connection_slot.h"

#include "common/memory.h"
#include "settings.h"

namespace {

ProviderConnection *connectWith(const SettingValues &settings, DWORD timeoutMilliseconds)
{
    RdfdbCredentials credentials = {settings.userName, settings.password};
    RdfdbConnection *rdfdbConnection = nullptr;
    ResultCode connected =
        timeoutMilliseconds == 0
            ? RDFDB_Connect(settings.hostName, static_cast<int>(settings.port), 0, &credentials,
                            &rdfdbConnection)
            : RDFDB_ConnectWithTimeout(settings.hostName, static_cast<int>(settings.port), 0, &credentials,
                                       static_cast<int>(timeoutMilliseconds), &rdfdbConnection);
    if (connected != VL_OK)
        return nullptr;
    MetadataConnection *metadataConnection = nullptr;
    if (VL_Connect(rdfdbConnection, settings.databaseName, &metadataConnection) != VL_OK) {
        RDFDB_Disconnect(rdfdbConnection);
        return nullptr;
    }
    ProviderConnection *record = static_cast<ProviderConnection *>(memAlloc(sizeof(ProviderConnection)));
    if (record == nullptr) {
        VL_Disconnect(metadataConnection);
        RDFDB_Disconnect(rdfdbConnection);
        return nullptr;
    }
    *record = ProviderConnection{nullptr, rdfdbConnection, metadataConnection, timeoutMilliseconds != 0};
    return record;
}

} // namespace

// A private copy of the settings, so that the settings lock is not held
// while the network is waited for.
ProviderConnection *openNewConnection(DWORD timeoutMilliseconds)
{
    SettingValues settings;
    if (!copySettings(&settings))
        return nullptr;
    ProviderConnection *record = connectWith(settings, timeoutMilliseconds);
    releaseSettingValues(&settings);
    return record;
}

namespace {

// A pooled connection is taken untested: a dead one is replaced when its
// first metadata query fails.
void openConnection(ConnectionSlot *slot)
{
    slot->held = popConnection();
    if (slot->held == nullptr)
        slot->held = openNewConnection(0);
}

} // namespace

MetadataConnection *currentConnection(const ConnectionSlot *slot)
{
    return slot->held != nullptr ? slot->held->metadataConnection : nullptr;
}

void reconnect(ConnectionSlot *slot, bool rereadSettings)
{
    if (slot->held != nullptr) {
        closeProviderConnection(slot->held);
        slot->held = nullptr;
    }
    if (rereadSettings)
        readSettings();
    openConnection(slot);
}

void releaseSlot(ConnectionSlot *slot)
{
    if (slot->held != nullptr) {
        pushConnection(slot->held);
        slot->held = nullptr;
    }
}
