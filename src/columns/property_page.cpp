// property_page.cpp - the dialog procedure of the "Vesmer" page.
//
// The page shows at once what needs no network: the file's name, how many
// files were selected, the identifier of its marker and the server asked.
// The two values come from a worker (page_lookup.h); when it has no answer
// within the time limit, the page says that the server does not answer and
// keeps the window alive and responsive, filling the values in when they
// arrive. Once they are there (for one marked file), the title and the
// authors (one name a line) can be edited: a change enables the sheet's
// Apply, and PSN_APPLY writes it through the property handler's writer,
// expecting the values the page showed. Whatever the outcome, the page
// then shows what the database holds; a failure is said in plain words and
// keeps the sheet open. The write waits on the network within the time
// limit of one request, as Explorer waits on a file's own tags.
#include "property_page.h"

#include "column_text.h"
#include "common/memory.h"
#include "common/text.h"
#include "page_edit.h"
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
    wchar_t *name;    // the file's name, for the write
    HWND sheet;       // the property sheet, once it has shown the page
    bool singleFile;  // only one selected file's values are edited
    PageValues shown; // what the fields were filled with
    bool editable;    // the fields may be edited and applied
    bool filling;     // the page itself is setting the fields' texts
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

// Fills the fields with state->shown, without that counting as an edit;
// false when the authors could not be shown (no memory), so the fields
// must not be applied.
bool showValues(HWND page, PageWindow *state)
{
    wchar_t *authors = linesOfValueList(state->shown.lists[PAGE_VALUE_AUTHOR]);
    state->filling = true;
    SetDlgItemTextW(page, IDC_TITLE, orEmpty(state->shown.texts[PAGE_VALUE_TITLE]));
    SetDlgItemTextW(page, IDC_AUTHOR, orEmpty(authors));
    state->filling = false;
    memFree(authors);
    return authors != nullptr;
}

void allowEditing(HWND page, PageWindow *state, bool editable)
{
    state->editable = editable;
    SendDlgItemMessageW(page, IDC_TITLE, EM_SETREADONLY, editable ? FALSE : TRUE, 0);
    SendDlgItemMessageW(page, IDC_AUTHOR, EM_SETREADONLY, editable ? FALSE : TRUE, 0);
}

// Shows the look-up's outcome; `waitPassed`: the time limit is over.
void showOutcome(HWND page, PageWindow *state, bool waitPassed)
{
    PageValues values = {};
    HRESULT result = S_OK;
    LookupState lookupState = readPageLookup(state->lookup, &values, &result);
    if (lookupState == LookupState::ANSWERED) {
        KillTimer(page, WAIT_TIMER);
        releasePageValues(&state->shown);
        state->shown = values;
        bool shown = showValues(page, state);
        if (!shown && SUCCEEDED(result))
            result = E_OUTOFMEMORY;
        allowEditing(page, state, SUCCEEDED(result) && state->singleFile);
        wchar_t status[STATUS_CAPACITY] = L"";
        if (FAILED(result))
            describeLookupFailure(result, state->server, status, STATUS_CAPACITY);
        else if (values.texts[PAGE_VALUE_TITLE] == nullptr && values.texts[PAGE_VALUE_AUTHOR] == nullptr)
            wcscpy(status, L"The server has no Vesmer values for this file.");
        SetDlgItemTextW(page, IDC_STATUS, status);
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
    *state = PageWindow{nullptr, pageServerAddress(),     pageWaitMilliseconds(), copyWideText(name),
                        nullptr, owner->fileCount() == 1, PageValues{},           false,
                        false};
    showServer(page, state->server);
    state->lookup = startPageLookup(name, page, LOOKUP_MESSAGE);
    if (state->lookup == nullptr || state->name == nullptr) {
        SetDlgItemTextW(page, IDC_STATUS, L"Out of memory: the values cannot be looked up.");
        if (state->lookup != nullptr)
            stopPageLookup(state->lookup);
        memFree(state->name);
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
    releasePageValues(&state->shown);
    memFree(state->name);
    memFree(state->server);
    memFree(state);
}

// A control's text in a new block of memAlloc; null without memory.
wchar_t *controlText(HWND page, int id)
{
    HWND control = GetDlgItem(page, id);
    int length = GetWindowTextLengthW(control);
    wchar_t *text = static_cast<wchar_t *>(memAlloc((static_cast<size_t>(length) + 1) * sizeof(wchar_t)));
    if (text != nullptr)
        GetWindowTextW(control, text, length + 1);
    return text;
}

// PSN_APPLY: writes the fields, then shows what the database holds now.
// The sheet stays open after a failure.
LONG_PTR applyEdits(HWND page, PageWindow *state)
{
    if (state == nullptr || !state->editable)
        return PSNRET_NOERROR;
    wchar_t *title = controlText(page, IDC_TITLE);
    wchar_t *authors = controlText(page, IDC_AUTHOR);
    HRESULT result = title != nullptr && authors != nullptr
                         ? writePageEdits(state->name, state->shown, title, authors)
                         : E_OUTOFMEMORY;
    memFree(title);
    memFree(authors);
    wchar_t cause[STATUS_CAPACITY] = L"Saved.";
    if (FAILED(result))
        describeWriteFailure(result, state->server, cause, STATUS_CAPACITY);
    const wchar_t *after = L"";
    PageValues now = {};
    if (fetchPageValues(state->name, &now) == S_OK) {
        releasePageValues(&state->shown);
        state->shown = now;
        if (!showValues(page, state))
            allowEditing(page, state, false);
        if (FAILED(result))
            after = L" The values now in the database are shown.";
    } else {
        // Without them, a later edit could not say what it replaces.
        releasePageValues(&now);
        allowEditing(page, state, false);
        after = L" The values now in the database cannot be read, so they cannot be edited here.";
    }
    wchar_t status[STATUS_CAPACITY];
    swprintf(status, STATUS_CAPACITY, L"%ls%ls", cause, after);
    SetDlgItemTextW(page, IDC_STATUS, status);
    return SUCCEEDED(result) ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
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
    case WM_COMMAND: {
        // An edit of a field enables the sheet's Apply (PSM_CHANGED).
        PageWindow *state = reinterpret_cast<PageWindow *>(GetWindowLongPtrW(page, DWLP_USER));
        int control = LOWORD(wParam);
        if (HIWORD(wParam) == EN_CHANGE && (control == IDC_TITLE || control == IDC_AUTHOR) &&
            state != nullptr && state->editable && !state->filling && state->sheet != nullptr)
            PostMessageW(state->sheet, PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
        return FALSE;
    }
    case WM_NOTIFY: {
        const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
        PageWindow *state = reinterpret_cast<PageWindow *>(GetWindowLongPtrW(page, DWLP_USER));
        // The sheet names itself when it shows the page, before any typing.
        if (header->code == PSN_SETACTIVE && state != nullptr)
            state->sheet = header->hwndFrom;
        if (header->code != PSN_APPLY)
            return FALSE;
        SetWindowLongPtrW(page, DWLP_MSGRESULT, applyEdits(page, state));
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
