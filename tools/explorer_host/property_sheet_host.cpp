// property_sheet_host.cpp - property_sheet_host.exe: opens a file's
// Properties as Explorer does, with the property sheet handler registered
// as "Vesmer" for every file type, and prints what its page shows.
//
//   property_sheet_host.exe [--until-changed MS] [--show MS]
//                           [--title TEXT] [--author NAME]... [--apply-after PATH | --no-apply]
//                           FILE...
//
// The handler's class is read from the key Vesmer of
// HKCR\*\shellex\PropertySheetHandlers and created through COM; it is initialised with a CF_HDROP data
// object of the files and asked for its pages, which go into a real
// modeless property sheet. The page's controls are read back with
// GetDlgItemTextW once its first outcome is shown (the look-up has
// answered, or the page has said that the server does not answer);
// --until-changed waits up to MS for the page to change and prints it
// again; --show keeps the window open for MS more, in the top left corner
// of the desktop (for a screenshot).
// Edit mode (--title or --author): the sheet has its Apply button; once
// the first outcome is printed the title field's text becomes TEXT and
// the authors' field's the NAMEs, one a line, as typing replaces a
// selection (EM_REPLACESEL), and whether Apply is enabled is printed. With
// --apply-after, "ready to apply" goes to standard error and the host
// waits up to 60 s for the file PATH to exist. Then Apply is pressed, and
// the page and Apply are printed again; --no-apply leaves the edit as it
// is (for a screenshot of the page being edited). An edit control that is not
// read-only has "[editable]" after its value.
// Timings and whether Colvane may be unloaded go to standard error.
#include "common/tick_count.h"

#include <windows.h>
#include <commctrl.h>
#include <ole2.h>
#include <prsht.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>
#include <vector>

namespace {

const wchar_t HANDLER_KEY[] = L"*\\shellex\\PropertySheetHandlers\\Vesmer";
const DWORD FIRST_OUTCOME_LIMIT_MILLISECONDS = 10000;

// A data object with one format: the files as CF_HDROP in global memory,
// made afresh for each request, as the shell's own data objects give it.
class DropData final : public IDataObject {
public:
    explicit DropData(std::vector<std::wstring> files) : files_(std::move(files))
    {
    }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *ppv = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return static_cast<ULONG>(InterlockedIncrement(&count_));
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG count = InterlockedDecrement(&count_);
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }

    STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override
    {
        HRESULT accepted = QueryGetData(format);
        if (FAILED(accepted))
            return accepted;
        size_t characters = 1;
        for (const std::wstring &file : files_)
            characters += file.size() + 1;
        HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + characters * sizeof(wchar_t));
        if (memory == nullptr)
            return E_OUTOFMEMORY;
        DROPFILES *drop = static_cast<DROPFILES *>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        wchar_t *at = reinterpret_cast<wchar_t *>(drop + 1);
        for (const std::wstring &file : files_) {
            memcpy(at, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
            at += file.size() + 1;
        }
        *at = L'\0';
        GlobalUnlock(memory);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = memory;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP QueryGetData(FORMATETC *format) override
    {
        if (format == nullptr)
            return E_INVALIDARG;
        if (format->cfFormat != CF_HDROP || (format->tymed & TYMED_HGLOBAL) == 0)
            return DV_E_FORMATETC;
        return S_OK;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override
    {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC **out) override
    {
        *out = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override
    {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **out) override
    {
        *out = nullptr;
        return OLE_E_ADVISENOTSUPPORTED;
    }

private:
    ~DropData() = default;
    volatile LONG count_ = 1;
    std::vector<std::wstring> files_;
};

BOOL CALLBACK collectPage(HPROPSHEETPAGE page, LPARAM parameter)
{
    reinterpret_cast<std::vector<HPROPSHEETPAGE> *>(parameter)->push_back(page);
    return TRUE;
}

std::string utf8(const std::wstring &text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    bytes.resize(strlen(bytes.c_str()));
    return bytes;
}

void write(FILE *stream, const std::string &text)
{
    fwrite(text.data(), 1, text.size(), stream);
    fflush(stream);
}

std::wstring controlText(HWND page, int id)
{
    wchar_t text[1024];
    GetDlgItemTextW(page, id, text, 1024);
    return text;
}

// A value as the view shows it: the lines of a multi-line one under each
// other, and the mark of an edit control that may be edited.
std::wstring valueText(HWND page, int id)
{
    std::wstring text;
    for (wchar_t c : controlText(page, id)) {
        if (c == L'\n')
            text += L"\n                ";
        else if (c != L'\r')
            text += c;
    }
    HWND control = GetDlgItem(page, id);
    wchar_t kind[16] = L"";
    GetClassNameW(control, kind, 16);
    if (_wcsicmp(kind, L"Edit") == 0 && (GetWindowLongW(control, GWL_STYLE) & ES_READONLY) == 0)
        text += L" [editable]";
    return text;
}

struct PageControls {
    std::vector<int> ids;
};

BOOL CALLBACK collectControl(HWND control, LPARAM parameter)
{
    reinterpret_cast<PageControls *>(parameter)->ids.push_back(GetDlgCtrlID(control));
    return TRUE;
}

// The page as lines: each label (a text ending in ":") with the value of
// the control after it; any other text on a line of its own.
std::wstring describePage(HWND page)
{
    PageControls controls;
    EnumChildWindows(page, collectControl, reinterpret_cast<LPARAM>(&controls));
    std::wstring view;
    for (size_t i = 0; i < controls.ids.size(); ++i) {
        std::wstring text = controlText(page, controls.ids[i]);
        std::wstring label;
        for (wchar_t c : text) {
            if (c != L'&')
                label += c;
        }
        if (!label.empty() && label.back() == L':' && i + 1 < controls.ids.size()) {
            label.resize(16, L' ');
            view += label + valueText(page, controls.ids[++i]) + L"\n";
        } else if (!text.empty()) {
            view += L"                " + text + L"\n";
        }
    }
    return view;
}

// Runs the sheet's messages for up to `milliseconds`, or until `done`
// says so; false when the sheet went away.
template <class Done> bool pump(HWND sheet, DWORD milliseconds, Done done)
{
    ULONGLONG end = vesmerTickCount64() + milliseconds;
    while (!done()) {
        ULONGLONG now = vesmerTickCount64();
        if (now >= end)
            break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now > 20 ? 20 : end - now),
                                  QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!PropSheet_IsDialogMessage(sheet, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        if (!IsWindow(sheet))
            return false;
    }
    return true;
}

// What DllCanUnloadNow of the loaded Colvane.dll answers now.
const char *unloadAnswer()
{
    HMODULE colvane = GetModuleHandleW(L"Colvane.dll");
    if (colvane == nullptr)
        return "not loaded";
    using CanUnloadNow = HRESULT(STDAPICALLTYPE *)();
    CanUnloadNow canUnloadNow =
        reinterpret_cast<CanUnloadNow>(reinterpret_cast<void *>(GetProcAddress(colvane, "DllCanUnloadNow")));
    if (canUnloadNow == nullptr)
        return "no DllCanUnloadNow";
    return canUnloadNow() == S_OK ? "S_OK" : "S_FALSE";
}

int fail(const char *what, HRESULT result)
{
    fprintf(stderr, "property_sheet_host: %s failed (0x%08lx)\n", what, static_cast<unsigned long>(result));
    return 1;
}

// What edit mode sets and when it applies.
struct Edit {
    bool wanted = false;
    bool titleGiven = false;
    bool authorsGiven = false;
    std::wstring title;
    std::wstring authors; // one name a line
    std::wstring applyAfter;
    bool apply = true;
};

// The field's whole text replaced as typing over a selection replaces it.
void typeInto(HWND page, int id, const std::wstring &text)
{
    HWND control = GetDlgItem(page, id);
    SendMessageW(control, EM_SETSEL, 0, -1);
    SendMessageW(control, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string applyState(HWND sheet)
{
    const int APPLY_BUTTON = 0x3021; // the property sheet's Apply
    HWND apply = GetDlgItem(sheet, APPLY_BUTTON);
    return apply != nullptr && IsWindowEnabled(apply) ? "Apply: enabled\n" : "Apply: disabled\n";
}

// Sets the fields, waits for the go-ahead and presses Apply.
void editAndApply(HWND sheet, HWND page, int statusId, const Edit &edit)
{
    // The title and authors fields are the edit controls after their labels.
    PageControls controls;
    EnumChildWindows(page, collectControl, reinterpret_cast<LPARAM>(&controls));
    for (size_t i = 0; i + 1 < controls.ids.size(); ++i) {
        std::wstring label = controlText(page, controls.ids[i]);
        if (label == L"Vesmer &Title:" && edit.titleGiven)
            typeInto(page, controls.ids[i + 1], edit.title);
        else if (label == L"Vesmer &Author:" && edit.authorsGiven)
            typeInto(page, controls.ids[i + 1], edit.authors);
    }
    // The page enables Apply by a posted message.
    pump(sheet, 2000, [&]() { return applyState(sheet) == "Apply: enabled\n"; });
    write(stdout, "--- edited\n" + utf8(describePage(page)) + applyState(sheet));
    if (!edit.apply)
        return;
    if (!edit.applyAfter.empty()) {
        fprintf(stderr, "ready to apply\n");
        fflush(stderr);
        pump(sheet, 60000,
             [&]() { return GetFileAttributesW(edit.applyAfter.c_str()) != INVALID_FILE_ATTRIBUTES; });
    }
    std::wstring before = controlText(page, statusId);
    PropSheet_PressButton(sheet, PSBTN_APPLYNOW);
    pump(sheet, FIRST_OUTCOME_LIMIT_MILLISECONDS, [&]() { return controlText(page, statusId) != before; });
    write(stdout, "--- applied\n" + utf8(describePage(page)) + applyState(sheet));
}

int run(DWORD untilChanged, DWORD show, const Edit &edit, std::vector<std::wstring> files)
{
    wchar_t clsidText[64];
    LONG size = sizeof clsidText;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, HANDLER_KEY, clsidText, &size) != ERROR_SUCCESS) {
        fprintf(stderr, "property_sheet_host: no handler registered as Vesmer\n");
        return 1;
    }
    CLSID clsid;
    HRESULT result = CLSIDFromString(clsidText, &clsid);
    if (FAILED(result))
        return fail("reading the handler's class", result);
    IShellExtInit *init = nullptr;
    result = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                              reinterpret_cast<void **>(&init));
    if (FAILED(result))
        return fail("CoCreateInstance", result);
    DropData *data = new DropData(files);
    result = init->Initialize(nullptr, data, nullptr);
    data->Release();
    if (FAILED(result)) {
        init->Release();
        return fail("IShellExtInit::Initialize", result);
    }
    IShellPropSheetExt *extension = nullptr;
    result = init->QueryInterface(IID_IShellPropSheetExt, reinterpret_cast<void **>(&extension));
    init->Release();
    if (FAILED(result))
        return fail("QueryInterface(IShellPropSheetExt)", result);
    std::vector<HPROPSHEETPAGE> pages;
    result = extension->AddPages(collectPage, reinterpret_cast<LPARAM>(&pages));
    // Explorer lets go of the handler once it has the pages; the page keeps it.
    extension->Release();
    if (FAILED(result) || pages.empty())
        return fail("IShellPropSheetExt::AddPages", FAILED(result) ? result : E_FAIL);

    std::wstring caption = files[0].substr(files[0].find_last_of(L"\\/") + 1) + L" Properties";
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_MODELESS | (edit.wanted ? 0 : PSH_NOAPPLYNOW);
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(pages.size());
    header.phpage = pages.data();
    ULONGLONG started = vesmerTickCount64();
    HWND sheet = reinterpret_cast<HWND>(PropertySheetW(&header));
    if (sheet == nullptr)
        return fail("PropertySheetW", E_FAIL);
    ULONGLONG created = vesmerTickCount64();
    HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    wchar_t title[64] = L"";
    {
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = title;
        item.cchTextMax = 64;
        SendMessageW(PropSheet_GetTabControl(sheet), TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    write(stdout, "[" + utf8(title) + "]\n");

    // The first outcome: anything but the look-up still under way, which
    // the page's status line (its last control) announces.
    PageControls controls;
    EnumChildWindows(page, collectControl, reinterpret_cast<LPARAM>(&controls));
    int statusId = controls.ids.empty() ? 0 : controls.ids.back();
    auto asking = [&]() { return controlText(page, statusId).rfind(L"Asking ", 0) == 0; };
    pump(sheet, FIRST_OUTCOME_LIMIT_MILLISECONDS, [&]() { return !asking(); });
    ULONGLONG firstOutcome = vesmerTickCount64();
    std::wstring first = describePage(page);
    write(stdout, utf8(first));
    fprintf(stderr, "sheet created in %llu ms; first outcome after %llu ms\n", created - started,
            firstOutcome - started);
    fprintf(stderr, "DllCanUnloadNow while the page is open: %s\n", unloadAnswer());

    if (edit.wanted)
        editAndApply(sheet, page, statusId, edit);
    if (untilChanged != 0) {
        pump(sheet, untilChanged, [&]() { return describePage(page) != first; });
        write(stdout, "---\n" + utf8(describePage(page)));
        fprintf(stderr, "changed after %llu ms\n", vesmerTickCount64() - firstOutcome);
    }
    if (show != 0) {
        // In the desktop's corner, so that a screenshot can be cut to it.
        RECT frame = {};
        GetWindowRect(sheet, &frame);
        SetWindowPos(sheet, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        fprintf(stderr, "sheet window: %ldx%ld\n", frame.right - frame.left, frame.bottom - frame.top);
        pump(sheet, show, []() { return false; });
    }
    DestroyWindow(sheet);
    // The page's worker ends within its time limit once the page is gone.
    ULONGLONG closed = vesmerTickCount64();
    while (strcmp(unloadAnswer(), "S_FALSE") == 0 && vesmerTickCount64() - closed < 5000)
        Sleep(10);
    fprintf(stderr, "DllCanUnloadNow after the sheet closed: %s (after %llu ms)\n", unloadAnswer(),
            vesmerTickCount64() - closed);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    DWORD untilChanged = 0;
    DWORD show = 0;
    Edit edit;
    std::vector<std::wstring> files;
    for (int i = 1; i < argc; ++i) {
        if (wcscmp(argv[i], L"--until-changed") == 0 && i + 1 < argc)
            untilChanged = wcstoul(argv[++i], nullptr, 10);
        else if (wcscmp(argv[i], L"--show") == 0 && i + 1 < argc)
            show = wcstoul(argv[++i], nullptr, 10);
        else if (wcscmp(argv[i], L"--title") == 0 && i + 1 < argc) {
            edit.wanted = edit.titleGiven = true;
            edit.title = argv[++i];
        } else if (wcscmp(argv[i], L"--author") == 0 && i + 1 < argc) {
            edit.wanted = edit.authorsGiven = true;
            edit.authors += (edit.authors.empty() ? L"" : L"\r\n") + std::wstring(argv[++i]);
        } else if (wcscmp(argv[i], L"--apply-after") == 0 && i + 1 < argc)
            edit.applyAfter = argv[++i];
        else if (wcscmp(argv[i], L"--no-apply") == 0)
            edit.apply = false;
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        fprintf(stderr, "usage: property_sheet_host.exe [--until-changed MS] [--show MS] [--title TEXT] "
                        "[--author NAME]... [--apply-after PATH | --no-apply] FILE...\n");
        return 2;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = run(untilChanged, show, edit, files);
    CoFreeUnusedLibraries();
    CoUninitialize();
    return status;
}
