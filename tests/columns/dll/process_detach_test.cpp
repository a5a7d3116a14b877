// process_detach_test.cpp - what Colvane's process detach does with the
// connections left in its pool, run in a host process of its own.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// A bound far above the host's own run time (Wine starts a process in well
// under a second), far below "never".
const DWORD HOST_TIME_LIMIT_MS = 20000;

std::wstring programFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    *wcsrchr(path, L'\\') = L'\0';
    return path;
}

// Runs detach_host with `mode`; its exit code, or STILL_ACTIVE when it did
// not end within the time limit (it is then ended).
DWORD runDetachHost(const std::wstring &mode)
{
    std::wstring commandLine = L"\"" + programFolder() + L"\\detach_host.exe\" " + mode;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return static_cast<DWORD>(-1);
    DWORD exitCode = STILL_ACTIVE;
    if (WaitForSingleObject(process.hProcess, HOST_TIME_LIMIT_MS) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exitCode);
    } else {
        TerminateProcess(process.hProcess, 2);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

TEST(ProcessDetach, EndsPromptlyOrClosesThePoolAsTheUnloadRequires)
{
    struct Case {
        const wchar_t *mode;
        const char *what;
    } cases[] = {
        // The process ends with Colvane loaded and a server that never
        // closes its side: a trim would wait for it forever.
        {L"exit", "a terminating process is held up by the pool"},
        // FreeLibrary in a host that keeps Winsock started: every pooled
        // connection is closed, at each of several unloads.
        {L"unload", "FreeLibrary left a pooled connection open"},
    };
    for (const Case &c : cases) {
        DWORD exitCode = runDetachHost(c.mode);
        EXPECT_NE(exitCode, static_cast<DWORD>(STILL_ACTIVE)) << c.what << ": no exit within the time limit";
        EXPECT_EQ(exitCode, 0u) << c.what;
    }
}

} // namespace
