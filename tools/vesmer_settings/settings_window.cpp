// settings_window.cpp - Vesmer Settings: the connection settings of
// Colvane and vesmer for a person at the desktop. The five settings are
// stored as a whole (connection_settings_store.h) for this user or, as an
// administrator, for all users; "Test connection" and the faces list say
// what vesmer.exe says, which runs beside this program.
//
//   VesmerSettings.exe [--all-users] [--host H] [--port P] [--database D] [--user U]
// The options fill the fields; an elevated copy is started with them when
// saving for all users needs an administrator (the password is never
// passed on: it is typed again there).
#include "connection_settings_store.h"
#include "settings_window_controls.h"
#include "vesmer_runner.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

// Posted by the test thread when it is done; lParam carries a std::wstring made with new, which
// the dialog procedure must delete.
const UINT WM_APP_TESTED = WM_APP + 1;
// vesmer's own time limit for the test, and how long the window waits.
const wchar_t TEST_TIMEOUT_SECONDS[] = L"5";
// Longer than the five seconds given to vesmer, which leaves it time to report a time-out of its
// own before it is ended. The faces list is read under the same limit.
const DWORD TEST_LIMIT_MILLISECONDS = 15000;
// Indexed by number in orDefault: 0 host, 1 port, 2 database, 3 user. A change of order must be
// made in its callers too.
const wchar_t *const DEFAULTS[] = {L"127.0.0.1", L"7001", L"foo", L"admin"};

// What the command line asked for. Once `given` is true, fillFields takes the fields from here and
// does not read the stored settings, so an option left out shows its default.
struct StartValues {
    bool allUsers = false;
    bool given = false;
    ConnectionSettings settings;
};

// Made by startTest and owned by the test thread from the moment CreateThread succeeds. It holds a
// copy of the fields, so the thread reads no controls.
struct TestRequest {
    HWND window;
    ConnectionSettings settings;
};

std::wstring fieldText(HWND dialog, int control)
{
    HWND field = GetDlgItem(dialog, control);
    // One character more than the reported length makes room for the closing NUL, and the resize
    // then cuts the text to what was really copied: "7001" needs a buffer of 5 and ends with
    // length 4.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(field, &text[0], static_cast<int>(text.size()))));
    return text;
}

ConnectionSettings fieldSettings(HWND dialog)
{
    ConnectionSettings settings;
    settings.host = fieldText(dialog, IDC_HOST);
    settings.port = fieldText(dialog, IDC_PORT);
    settings.database = fieldText(dialog, IDC_DATABASE);
    settings.user = fieldText(dialog, IDC_USER);
    settings.password = fieldText(dialog, IDC_PASSWORD);
    // An empty field keeps the stored password, which is never shown.
    settings.replacePassword = !settings.password.empty();
    return settings;
}

// Overwrites the characters but keeps the length, so a wiped password is still not empty().
// SecureZeroMemory is used because a plain memset before the string is destroyed could be
// optimised away.
void wipe(std::wstring &text)
{
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
}

void showResult(HWND dialog, const std::wstring &text)
{
    SetDlgItemTextW(dialog, IDC_RESULT, text.c_str());
}

// vesmer's lines without their "vesmer: " prefix.
std::wstring plainMessage(const std::wstring &output)
{
    std::wstring message;
    size_t start = 0;
    // Relies on the CR LF line ends that runVesmer produces. Empty lines are dropped and no line
    // end is left at the end: "vesmer: a", an empty line and "vesmer: b" become "a" and "b" on two
    // lines.
    while (start < output.size()) {
        size_t end = output.find(L"\r\n", start);
        std::wstring line =
            output.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (line.compare(0, 8, L"vesmer: ") == 0)
            line.erase(0, 8);
        if (!line.empty())
            message += (message.empty() ? L"" : L"\r\n") + line;
        start = end == std::wstring::npos ? output.size() : end + 2;
    }
    return message;
}

std::wstring orDefault(const std::wstring &value, int index)
{
    return value.empty() ? DEFAULTS[index] : value;
}

// Runs on its own thread so that the window keeps responding while vesmer.exe works. It talks to
// the dialog by a posted message alone, and frees the request before it returns.
DWORD WINAPI testConnection(void *parameter)
{
    TestRequest *request = static_cast<TestRequest *>(parameter);
    ConnectionSettings &settings = request->settings;
    std::vector<std::pair<std::wstring, std::wstring>> environment = {
        {L"VESMER_HOST", settings.host}, {L"VESMER_TIMEOUT", TEST_TIMEOUT_SECONDS}};
    // An empty field is left out of the environment instead of being passed as an empty value.
    // Since runVesmer also drops inherited VESMER_* variables, vesmer then sees no such variable
    // at all.
    if (!settings.port.empty())
        environment.push_back({L"VESMER_PORT", settings.port});
    if (!settings.database.empty())
        environment.push_back({L"VESMER_DB", settings.database});
    if (!settings.user.empty())
        environment.push_back({L"VESMER_USER", settings.user});
    if (!settings.password.empty())
        environment.push_back({L"VESMER_PASSWORD", settings.password});
    VesmerRun run = runVesmer(L"props luid:1", environment, TEST_LIMIT_MILLISECONDS);
    // The environment list holds a second copy of the password, so it is wiped as well as the one
    // in the request.
    for (auto &variable : environment)
        wipe(variable.second);
    wipe(settings.password);
    std::wstring *result = new std::wstring;
    if (!run.started)
        *result = L"vesmer.exe could not be started: it belongs in the folder of Vesmer Settings.";
    else if (run.exitCode == 0)
        *result = L"Connected: " + settings.host + L":" + orDefault(settings.port, 1) + L" accepted " +
                  orDefault(settings.user, 3) + L", and the database " + orDefault(settings.database, 2) +
                  L" answers.";
    else
        *result = plainMessage(run.output);
    // A successful post hands the string to the dialog procedure. If the window was closed during
    // the test the post fails, and the string must be freed here.
    if (!PostMessageW(request->window, WM_APP_TESTED, 0, reinterpret_cast<LPARAM>(result)))
        delete result;
    delete request;
    return 0;
}

// Must run on the window's thread, as it reads the fields. The button stays disabled until
// WM_APP_TESTED arrives, so one test runs at a time.
void startTest(HWND dialog)
{
    ConnectionSettings settings = fieldSettings(dialog);
    std::wstring fault = connectionSettingsFault(settings);
    if (!fault.empty()) {
        wipe(settings.password);
        showResult(dialog, fault);
        return;
    }
    TestRequest *request = new TestRequest{dialog, settings};
    // The request has its own copy by now, so the local one can go before the thread starts.
    wipe(settings.password);
    EnableWindow(GetDlgItem(dialog, IDC_TEST), FALSE);
    showResult(dialog, L"Testing the connection\u2026");
    HANDLE thread = CreateThread(nullptr, 0, testConnection, request, 0, nullptr);
    // No thread has taken the request over, so it is wiped and freed here, and the button is
    // enabled again because no WM_APP_TESTED will come.
    if (thread == nullptr) {
        wipe(request->settings.password);
        delete request;
        EnableWindow(GetDlgItem(dialog, IDC_TEST), TRUE);
        showResult(dialog, L"The test could not be started.");
        return;
    }
    // Closing the handle does not stop the thread; nothing waits for it, as its result comes by
    // message.
    CloseHandle(thread);
}

// The quotes keep a value with spaces in one piece and let an empty one survive as an argument.
// Without them an empty host would make startValues take the following "--port" as the host.
std::wstring quoted(const std::wstring &value)
{
    std::wstring text = L"\"";
    for (wchar_t c : value) {
        if (c == L'"')
            text += L'\\';
        text += c;
    }
    return text + L"\"";
}

// Starts this program again as an administrator with the fields but the
// password; true when Windows started it.
bool startElevated(HWND dialog, const ConnectionSettings &settings)
{
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring parameters = L"--all-users --host " + quoted(settings.host) + L" --port " +
                              quoted(settings.port) + L" --database " + quoted(settings.database) +
                              L" --user " + quoted(settings.user);
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    execute.hwnd = dialog;
    // The "runas" verb makes Windows ask for administrator rights; when the person declines,
    // ShellExecuteExW returns FALSE.
    execute.lpVerb = L"runas";
    execute.lpFile = program;
    execute.lpParameters = parameters.c_str();
    execute.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&execute) != FALSE;
}

std::wstring systemMessage(LONG error)
{
    wchar_t *text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores a pointer to its own buffer in
    // `text`, hence the cast, and LocalFree must release it. If no message is found `text` stays
    // null and the number is shown, as in "error 5".
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = text != nullptr ? text : L"error " + std::to_wstring(error);
    if (text != nullptr)
        LocalFree(text);
    // System messages usually end with a line break, which would show in the result text.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

void save(HWND dialog)
{
    ConnectionSettings settings = fieldSettings(dialog);
    std::wstring fault = connectionSettingsFault(settings);
    bool allUsers = IsDlgButtonChecked(dialog, IDC_FOR_MACHINE) == BST_CHECKED;
    HKEY root = allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // Nothing is stored when the fields have a fault. ERROR_SUCCESS is then just a filler, so the
    // fault must be tested before the error below.
    LONG error = fault.empty() ? storeConnectionSettingsInEveryView(root, settings) : ERROR_SUCCESS;
    wipe(settings.password);
    if (!fault.empty())
        showResult(dialog, fault);
    else if (error == ERROR_SUCCESS) {
        // Emptied after a successful save, so that saving again keeps the password just stored.
        SetDlgItemTextW(dialog, IDC_PASSWORD, L"");
        showResult(dialog, allUsers ? L"Saved for all users of this computer (HKLM\\Software\\Vesmer)."
                                    : L"Saved for you (HKCU\\Software\\Vesmer).");
    } else if (error == ERROR_ACCESS_DENIED && allUsers)
        showResult(dialog, startElevated(dialog, settings)
                               ? L"Saving for all users needs an administrator: enter the password again in "
                                 L"the window Windows has opened as administrator, and save there."
                               : L"Saving for all users needs an administrator, and none was given.");
    else
        showResult(dialog, L"Not saved: " + systemMessage(error));
}

void fillFields(HWND dialog, const StartValues &start)
{
    ConnectionSettings settings = start.settings;
    HKEY root = HKEY_CURRENT_USER;
    // The read also sets `root` to the place the settings came from, which selects the radio
    // button below. After a failed read the settings are reset, so all four fields show their
    // defaults.
    if (!start.given && !readConnectionSettings(settings, &root))
        settings = ConnectionSettings();
    SetDlgItemTextW(dialog, IDC_HOST, orDefault(settings.host, 0).c_str());
    SetDlgItemTextW(dialog, IDC_PORT, orDefault(settings.port, 1).c_str());
    SetDlgItemTextW(dialog, IDC_DATABASE, orDefault(settings.database, 2).c_str());
    SetDlgItemTextW(dialog, IDC_USER, orDefault(settings.user, 3).c_str());
    bool allUsers = start.given ? start.allUsers : root == HKEY_LOCAL_MACHINE;
    CheckRadioButton(dialog, IDC_FOR_USER, IDC_FOR_MACHINE, allUsers ? IDC_FOR_MACHINE : IDC_FOR_USER);
}

// Waits for vesmer.exe on the window's own thread, so the list is filled before WM_INITDIALOG is
// answered.
void showFaces(HWND dialog)
{
    SendDlgItemMessageW(dialog, IDC_FACES, WM_SETFONT,
                        reinterpret_cast<WPARAM>(GetStockObject(ANSI_FIXED_FONT)), FALSE);
    VesmerRun run = runVesmer(L"faces", {}, TEST_LIMIT_MILLISECONDS);
    SetDlgItemTextW(dialog, IDC_FACES,
                    run.started ? run.output.c_str() : L"vesmer.exe was not found beside Vesmer Settings.");
}

INT_PTR CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        // lParam is the pointer wWinMain gave to DialogBoxParamW; it stays valid because that call
        // does not return while the dialog is open.
        fillFields(dialog, *reinterpret_cast<const StartValues *>(lParam));
        showFaces(dialog);
        return TRUE;
    case WM_APP_TESTED: {
        std::wstring *result = reinterpret_cast<std::wstring *>(lParam);
        showResult(dialog, *result);
        delete result;
        EnableWindow(GetDlgItem(dialog, IDC_TEST), TRUE);
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_TEST:
            startTest(dialog);
            return TRUE;
        case IDOK:
            save(dialog);
            return TRUE;
        // Also sent by the dialog manager for Esc and for the close button of the title bar.
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

StartValues startValues()
{
    StartValues start;
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // Argument 0 is the program's name. Unknown options are skipped, as is an option at the end
    // without its value; of a repeated option the last value counts.
    for (int i = 1; arguments != nullptr && i < count; ++i) {
        std::wstring option = arguments[i];
        std::wstring *field = option == L"--host"       ? &start.settings.host
                              : option == L"--port"     ? &start.settings.port
                              : option == L"--database" ? &start.settings.database
                              : option == L"--user"     ? &start.settings.user
                                                        : nullptr;
        if (option == L"--all-users")
            start.allUsers = start.given = true;
        else if (field != nullptr && i + 1 < count) {
            *field = arguments[++i];
            start.given = true;
        }
    }
    if (arguments != nullptr)
        LocalFree(arguments);
    return start;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    try {
        StartValues start = startValues();
        // EndDialog's 0 becomes the exit code; DialogBoxParamW gives -1 if the dialog cannot be
        // created.
        return static_cast<int>(DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_VESMER_SETTINGS), nullptr,
                                                dialogProcedure, reinterpret_cast<LPARAM>(&start)));
    } catch (...) {
        return 1;
    }
}
