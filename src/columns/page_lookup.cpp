// page_lookup.cpp - see page_lookup.h.
#include "page_lookup.h"

#include "column_text.h"
#include "common/memory.h"
#include "module_state.h"
#include "slim_lock.h"
#include "value_list.h"

#include <wchar.h>

struct PageLookup {
    volatile LONG shares; // the page's and the worker's
    SlimLock lock;
    HWND window; // null once the page is gone
    UINT message;
    HANDLE stopped; // set when the page is gone
    LookupState state;
    HRESULT result;
    PageValues values;
    wchar_t *name;
    HMODULE module; // the worker's reference on the module
};

namespace {

void releaseShare(PageLookup *lookup)
{
    if (InterlockedDecrement(&lookup->shares) != 0)
        return;
    CloseHandle(lookup->stopped);
    releasePageValues(&lookup->values);
    memFree(lookup->name);
    memFree(lookup);
}

// Stores the outcome of a try; true when the page is still there.
bool publish(PageLookup *lookup, LookupState state, HRESULT result, PageValues *values)
{
    lockExclusive(&lookup->lock);
    bool changed = lookup->state != state;
    lookup->state = state;
    lookup->result = result;
    releasePageValues(&lookup->values);
    lookup->values = *values;
    *values = PageValues{};
    HWND window = lookup->window;
    if (window != nullptr && changed)
        PostMessageW(window, lookup->message, 0, 0);
    unlockExclusive(&lookup->lock);
    return window != nullptr;
}

void runLookup(PageLookup *lookup)
{
    for (;;) {
        PageValues values = {};
        HRESULT result = fetchPageValues(lookup->name, &values);
        if (result != E_UNEXPECTED) {
            publish(lookup, LookupState::ANSWERED, result, &values);
            return;
        }
        if (!publish(lookup, LookupState::UNREACHABLE, result, &values))
            return;
        if (WaitForSingleObject(lookup->stopped, pageRetryMilliseconds()) != WAIT_TIMEOUT)
            return;
    }
}

// The worker's module reference is given up by the call that ends the
// thread, so no code of the DLL runs after the DLL may be unloaded.
DWORD WINAPI lookupThread(void *parameter)
{
    PageLookup *lookup = static_cast<PageLookup *>(parameter);
    runLookup(lookup);
    HMODULE module = lookup->module;
    releaseShare(lookup);
    moduleRelease();
    FreeLibraryAndExitThread(module, 0);
}

wchar_t *copyOrNull(const wchar_t *text, bool *failed)
{
    if (text == nullptr)
        return nullptr;
    wchar_t *copy = copyWideText(text);
    if (copy == nullptr)
        *failed = true;
    return copy;
}

} // namespace

PageLookup *startPageLookup(const wchar_t *name, HWND window, UINT message)
{
    PageLookup *lookup = static_cast<PageLookup *>(memAlloc(sizeof(PageLookup)));
    if (lookup == nullptr)
        return nullptr;
    *lookup = PageLookup{2,  SLIM_LOCK_INIT, window, message, nullptr, LookupState::PENDING, S_OK,
                         {}, nullptr,        nullptr};
    lookup->name = copyWideText(name);
    lookup->stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The thread's own reference on the module this code is in.
    bool pinned = GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                     reinterpret_cast<LPCWSTR>(&startPageLookup), &lookup->module) != 0;
    HANDLE thread = nullptr;
    if (lookup->name != nullptr && lookup->stopped != nullptr && pinned) {
        moduleAddRef();
        thread = CreateThread(nullptr, 0, lookupThread, lookup, 0, nullptr);
        if (thread == nullptr)
            moduleRelease();
    }
    if (thread == nullptr) {
        if (pinned)
            FreeLibrary(lookup->module);
        if (lookup->stopped != nullptr)
            CloseHandle(lookup->stopped);
        memFree(lookup->name);
        memFree(lookup);
        return nullptr;
    }
    CloseHandle(thread);
    return lookup;
}

LookupState readPageLookup(PageLookup *lookup, PageValues *values, HRESULT *result)
{
    *values = PageValues{};
    lockShared(&lookup->lock);
    LookupState state = lookup->state;
    *result = lookup->result;
    bool failed = false;
    if (state == LookupState::ANSWERED) {
        for (int i = 0; i < PAGE_VALUE_COUNT; ++i) {
            values->texts[i] = copyOrNull(lookup->values.texts[i], &failed);
            values->lists[i] = copyValueList(lookup->values.lists[i]);
            failed = failed || (lookup->values.lists[i] != nullptr && values->lists[i] == nullptr);
        }
    }
    unlockShared(&lookup->lock);
    if (failed) {
        releasePageValues(values);
        *result = E_OUTOFMEMORY;
    }
    return state;
}

void stopPageLookup(PageLookup *lookup)
{
    lockExclusive(&lookup->lock);
    lookup->window = nullptr;
    unlockExclusive(&lookup->lock);
    SetEvent(lookup->stopped);
    releaseShare(lookup);
}
