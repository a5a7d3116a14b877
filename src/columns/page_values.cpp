// page_values.cpp - see page_values.h. The page asks as the property
// handler does, through its value fetch: the same per-process cache, the
// same time limits, and the same rest after a failure, so a server that
// does not answer costs the page no more than it costs the details view.
#include "page_values.h"

#include "column_text.h"
#include "common/memory.h"
#include "handler_settings.h"
#include "settings.h"
#include "value_fetch.h"
#include "value_list.h"
#include "vesmer_properties.h"

#include <stdio.h>

static_assert(static_cast<int>(PAGE_VALUE_COUNT) == static_cast<int>(VESMER_PROPERTY_COUNT),
              "the page shows the property handler's values");

void releasePageValues(PageValues *values)
{
    for (int i = 0; i < PAGE_VALUE_COUNT; ++i) {
        memFree(values->texts[i]);
        memFree(values->lists[i]);
        values->texts[i] = nullptr;
        values->lists[i] = nullptr;
    }
}

HRESULT fetchPageValues(const wchar_t *name, PageValues *values)
{
    *values = PageValues{};
    FileValues fetched = {};
    HRESULT result = fetchFileValues(name, &fetched);
    // The page shows each property's values joined by ",".
    for (int i = 0; i < PAGE_VALUE_COUNT; ++i) {
        values->texts[i] = joinValueList(fetched.texts[i]);
        if (fetched.texts[i] != nullptr && values->texts[i] == nullptr && result == S_OK)
            result = E_OUTOFMEMORY;
        values->lists[i] = fetched.texts[i];
        fetched.texts[i] = nullptr;
    }
    releaseFileValues(&fetched);
    if (FAILED(result))
        releasePageValues(values);
    return result;
}

DWORD pageWaitMilliseconds()
{
    return readHandlerSettings().timeoutMilliseconds;
}

DWORD pageRetryMilliseconds()
{
    return readHandlerSettings().retryMilliseconds;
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
    return convertUtf8ToWide(address);
}
