// property_page.cpp - the dialog procedure of the "Vesmer" page.
//
// The page shows at once what needs no network: the file's name, how many
// files were selected, the identifier of its marker and the server asked.
// The two values come from a worker (page_lookup.h); when it has no answer
// within the time limit, the page says that the server does not answer and
// keeps the window alive and responsive, filling the values in when they
// arrive. Every control is read-only.
#include "property_page.h"

#include "column_text.h"
#include "common/memory.h"
#include "common/text.h"
#include "page_lookup.h"
#include "page_status.h"
#include "property_page_controls.h"
#include "property_sheet.h"
#include "setting_notes.h"
#include "vesmerlib.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

namespace {

const UINT LOOKUP_MESSAGE = WM_APP + 1;
const UINT_PTR WAIT_TIMER = 1;

enum {
    STATUS_CAPACITY = 512
};

// What one open page keeps, from WM_INITDIALOG to WM_DESTROY.
struct PageWindow {
    PageLookup *lookup; // null: nothing to look up
    wchar_t *server;
    DWORD waitMilliseconds;
};

HMODULE moduleOfThisCode()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&addVesmerPage), &module);
    return module;
}

// The identifier of the name's marker, without asking the server; null
// with *status set when there is none or it cannot be had.
wchar_t *identifierOf(const wchar_t *name, const wchar_t **status)
{
    HRESULT failure = S_OK;
    char *utf8Name = convertPathToUtf8(name, &failure);
    if (utf8Name == nullptr) {
        *status = failure == E_OUTOFMEMORY ? L"Out of memory." : L"The file's name cannot be read.";
        return nullptr;
    }
    URI identifier = nullptr;
    ResultCode identified = VL_IdentifyFile(nullptr, utf8Name, 0, &identifier, nullptr);
    memFree(utf8Name);
    if (identified != VL_OK) {
        *status = L"Out of memory.";
        return nullptr;
    }
    if (identifier == nullptr) {
        *status = L"This file has no Vesmer marker in its name, so it has no Vesmer record.";
        return nullptr;
    }
    if (!identifierFitsUri(identifier, strlen(identifier))) {
        VL_DestroyURI(identifier);
        *status = L"The marker in this file's name holds a space or a character an identifier cannot have, "
                  L"so the file counts as unmarked.";
        return nullptr;
    }
    wchar_t *text = convertUtf8ToWide(identifier);
    VL_DestroyURI(identifier);
    if (text == nullptr)
        *status = L"Out of memory.";
    return text;
}

const wchar_t *orEmpty(const wchar_t *text)
{
    return text != nullptr ? text : L"";
}

void showUnanswered(HWND page, const PageWindow *state)
{
    wchar_t status[STATUS_CAPACITY];
    swprintf(status, STATUS_CAPACITY,
             L"The server %ls did not answer within %lu ms. The values appear here as soon as it does.",
             orEmpty(state->server), static_cast<unsigned long>(state->waitMilliseconds));
    SetDlgItemTextW(page, IDC_STATUS, status);
}

// Shows the look-up's outcome; `waitPassed`: the time limit is over.
void showOutcome(HWND page, PageWindow *state, bool waitPassed)
{
    PageValues values = {};
    HRESULT result = S_OK;
    LookupState lookupState = readPageLookup(state->lookup, &values, &result);
    if (lookupState == LookupState::ANSWERED) {
        KillTimer(page, WAIT_TIMER);
        SetDlgItemTextW(page, IDC_TITLE, orEmpty(values.texts[PAGE_VALUE_TITLE]));
        SetDlgItemTextW(page, IDC_AUTHOR, orEmpty(values.texts[PAGE_VALUE_AUTHOR]));
        wchar_t status[STATUS_CAPACITY] = L"";
        if (FAILED(result))
            describeLookupFailure(result, state->server, status, STATUS_CAPACITY);
        else if (values.texts[PAGE_VALUE_TITLE] == nullptr && values.texts[PAGE_VALUE_AUTHOR] == nullptr)
            wcscpy(status, L"The server has no Vesmer values for this file.");
        SetDlgItemTextW(page, IDC_STATUS, status);
        releasePageValues(&values);
    } else if (lookupState == LookupState::UNREACHABLE || waitPassed) {
        KillTimer(page, WAIT_TIMER);
        showUnanswered(page, state);
    }
}

// The server asked, and any setting whose stored number was refused.
void showServer(HWND page, const wchar_t *server)
{
    wchar_t *notes = settingNotesText();
    if (notes == nullptr) {
        SetDlgItemTextW(page, IDC_SERVER, orEmpty(server));
        return;
    }
    wchar_t text[STATUS_CAPACITY];
    swprintf(text, STATUS_CAPACITY, L"%ls (%ls)", orEmpty(server), notes);
    memFree(notes);
    SetDlgItemTextW(page, IDC_SERVER, text);
}

void initialisePage(HWND page, const PropertySheetExtension *owner)
{
    const wchar_t *name = lastPathComponent(owner->firstPath());
    SetDlgItemTextW(page, IDC_FILE, name);
    if (owner->fileCount() > 1) {
        wchar_t selection[64];
        swprintf(selection, 64, L"The first of %u selected files", owner->fileCount());
        SetDlgItemTextW(page, IDC_SELECTION, selection);
    }
    const wchar_t *status = nullptr;
    wchar_t *identifier = identifierOf(name, &status);
    if (identifier == nullptr) {
        SetDlgItemTextW(page, IDC_STATUS, status);
        return;
    }
    SetDlgItemTextW(page, IDC_IDENTIFIER, identifier);
    memFree(identifier);

    PageWindow *state = static_cast<PageWindow *>(memAlloc(sizeof(PageWindow)));
    if (state == nullptr) {
        SetDlgItemTextW(page, IDC_STATUS, L"Out of memory.");
        return;
    }
    *state = PageWindow{nullptr, pageServerAddress(), pageWaitMilliseconds()};
    showServer(page, state->server);
    state->lookup = startPageLookup(name, page, LOOKUP_MESSAGE);
    if (state->lookup == nullptr) {
        SetDlgItemTextW(page, IDC_STATUS, L"Out of memory: the values cannot be looked up.");
        memFree(state->server);
        memFree(state);
        return;
    }
    wchar_t asking[STATUS_CAPACITY];
    swprintf(asking, STATUS_CAPACITY, L"Asking %ls\u2026", orEmpty(state->server));
    SetDlgItemTextW(page, IDC_STATUS, asking);
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    SetTimer(page, WAIT_TIMER, state->waitMilliseconds, nullptr);
}

void endPage(HWND page)
{
    PageWindow *state = reinterpret_cast<PageWindow *>(GetWindowLongPtrW(page, DWLP_USER));
    if (state == nullptr)
        return;
    SetWindowLongPtrW(page, DWLP_USER, 0);
    KillTimer(page, WAIT_TIMER);
    stopPageLookup(state->lookup);
    memFree(state->server);
    memFree(state);
}

INT_PTR CALLBACK pageProcedure(HWND page, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const PROPSHEETPAGEW *sheetPage = reinterpret_cast<const PROPSHEETPAGEW *>(lParam);
        initialisePage(page, reinterpret_cast<const PropertySheetExtension *>(sheetPage->lParam));
        return TRUE;
    }
    case WM_TIMER:
    case LOOKUP_MESSAGE: {
        if (message == WM_TIMER && wParam != WAIT_TIMER)
            return FALSE;
        PageWindow *state = reinterpret_cast<PageWindow *>(GetWindowLongPtrW(page, DWLP_USER));
        if (state != nullptr)
            showOutcome(page, state, message == WM_TIMER);
        return TRUE;
    }
    case WM_DESTROY:
        endPage(page);
        return FALSE;
    default:
        return FALSE;
    }
}

UINT CALLBACK pageCallback(HWND, UINT message, LPPROPSHEETPAGEW page)
{
    // The property sheet is done with the page: its share of the owner ends.
    if (message == PSPCB_RELEASE && page != nullptr)
        reinterpret_cast<PropertySheetExtension *>(page->lParam)->Release();
    return 1;
}

} // namespace

HRESULT addVesmerPage(PropertySheetExtension *owner, LPFNSVADDPROPSHEETPAGE addPage, LPARAM parameter)
{
    PROPSHEETPAGEW description = {};
    description.dwSize = sizeof description;
    description.dwFlags = PSP_USECALLBACK | PSP_USETITLE;
    description.hInstance = moduleOfThisCode();
    description.pszTemplate = MAKEINTRESOURCEW(IDD_VESMER_PAGE);
    description.pszTitle = L"Vesmer";
    description.pfnDlgProc = pageProcedure;
    description.pfnCallback = pageCallback;
    description.lParam = reinterpret_cast<LPARAM>(owner);
    owner->AddRef();
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&description);
    if (handle == nullptr) {
        owner->Release();
        return E_OUTOFMEMORY;
    }
    // A page the sheet refuses is destroyed here, which releases its share.
    if (!addPage(handle, parameter)) {
        DestroyPropertySheetPage(handle);
        return E_FAIL;
    }
    return S_OK;
}
