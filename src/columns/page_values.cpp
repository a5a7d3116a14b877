// page_values.cpp - see page_values.h.
#include "page_values.h"

#include "column_text.h"
#include "common/memory.h"
#include "registry_values.h"
#include "settings.h"
#include "vesmerlib.h"

#include <stdio.h>

namespace {

const DWORD DEFAULT_WAIT_MILLISECONDS = 250;
const DWORD DEFAULT_RETRY_MILLISECONDS = 1000;

const char *const VALUE_PATHS[PAGE_VALUE_COUNT] = {"dc:title", "dc:creator/dc:title"};

const HKEY SETTINGS_ROOTS[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
const char *const TIME_SETTINGS_KEYS[] = {
    "Software\\Vesmer\\ShellExtensions\\PropertyHandler",
    "Software\\Vesmer\\ShellExtensions",
    "Software\\Vesmer",
};

// The first REG_DWORD `name` other than 0 of the settings keys, or `fallback`.
DWORD readTimeSetting(const char *name, DWORD fallback)
{
    for (HKEY root : SETTINGS_ROOTS) {
        for (const char *path : TIME_SETTINGS_KEYS) {
            HKEY key = nullptr;
            if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
                continue;
            DWORD value = queryPortValue(key, name);
            RegCloseKey(key);
            if (value != 0)
                return value;
        }
    }
    return fallback;
}

wchar_t *widen(const char *text)
{
    int count = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (count <= 0)
        return nullptr;
    wchar_t *wide = static_cast<wchar_t *>(memAlloc(static_cast<size_t>(count) * sizeof(wchar_t)));
    if (wide != nullptr && MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, count) == 0) {
        memFree(wide);
        return nullptr;
    }
    return wide;
}

// Every literal of the path's values, joined; false when the connection
// failed on the way (a time limit passed, the server went away).
bool queryJoined(MetadataConnection *connection, const char *identifier, const char *path, wchar_t **text,
                 bool *outOfMemory)
{
    MetadataCursor cursor = nullptr;
    if (VL_GetMetadataOpen(connection, identifier, path, 0, &cursor) != VL_OK)
        return false;
    JoinedValues joined = {nullptr, 0, 0, false};
    Data value;
    ResultCode next;
    while ((next = VL_GetMetadataNext(cursor, &value)) == VL_OK) {
        if (value.type == VL_DATA_LITERAL && value.value.text != nullptr)
            appendJoinedValue(&joined, value.value.text);
        VL_DestroyDataArrayMembers(&value, 1);
    }
    if (joined.outOfMemory)
        *outOfMemory = true;
    else if (joined.length != 0 && (*text = widen(joined.bytes)) == nullptr)
        *outOfMemory = true;
    releaseJoinedValues(&joined);
    return next == RDFDB_E_NO_MORE_RESULTS;
}

HRESULT fetchWith(const SettingValues &settings, const char *identifier, PageValues *values)
{
    RdfdbCredentials credentials = {settings.userName, settings.password};
    RdfdbConnection *rdfdbConnection = nullptr;
    if (RDFDB_ConnectWithTimeout(settings.hostName, static_cast<int>(settings.port), 0, &credentials,
                                 static_cast<int>(pageWaitMilliseconds()), &rdfdbConnection) != VL_OK)
        return E_UNEXPECTED;
    MetadataConnection *connection = nullptr;
    HRESULT result = E_UNEXPECTED;
    if (VL_Connect(rdfdbConnection, settings.databaseName, &connection) == VL_OK) {
        bool outOfMemory = false;
        bool answered = true;
        for (int i = 0; i < PAGE_VALUE_COUNT && answered; ++i)
            answered = queryJoined(connection, identifier, VALUE_PATHS[i], &values->texts[i], &outOfMemory);
        result = !answered ? E_UNEXPECTED : outOfMemory ? E_OUTOFMEMORY : S_OK;
        VL_Disconnect(connection);
    }
    // The connection has the time limit, so its close waits at most once more.
    RDFDB_Disconnect(rdfdbConnection);
    if (result != S_OK)
        releasePageValues(values);
    return result;
}

} // namespace

void releasePageValues(PageValues *values)
{
    for (wchar_t *&text : values->texts) {
        memFree(text);
        text = nullptr;
    }
}

HRESULT fetchPageValues(const wchar_t *name, PageValues *values)
{
    *values = PageValues{};
    HRESULT failure = S_OK;
    char *utf8Name = convertPathToUtf8(name, &failure);
    if (utf8Name == nullptr)
        return failure;
    URI identifier = nullptr;
    ResultCode identified = VL_IdentifyFile(nullptr, utf8Name, 0, &identifier, nullptr);
    memFree(utf8Name);
    if (identified != VL_OK)
        return E_OUTOFMEMORY;
    if (identifier == nullptr)
        return S_OK;
    SettingValues settings;
    HRESULT result = E_OUTOFMEMORY;
    if (copySettings(&settings)) {
        result = fetchWith(settings, identifier, values);
        releaseSettingValues(&settings);
    }
    VL_DestroyURI(identifier);
    return result;
}

DWORD pageWaitMilliseconds()
{
    return readTimeSetting("TimeoutMilliseconds", DEFAULT_WAIT_MILLISECONDS);
}

DWORD pageRetryMilliseconds()
{
    return readTimeSetting("RetryMilliseconds", DEFAULT_RETRY_MILLISECONDS);
}

wchar_t *pageServerAddress()
{
    SettingValues settings;
    if (!copySettings(&settings))
        return nullptr;
    const char *host = settings.hostName != nullptr ? settings.hostName : "";
    char address[300];
    snprintf(address, sizeof address, "%.255s:%lu", host, static_cast<unsigned long>(settings.port));
    releaseSettingValues(&settings);
    return widen(address);
}
