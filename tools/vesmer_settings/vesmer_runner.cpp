// vesmer_runner.cpp - see vesmer_runner.h.
#include "vesmer_runner.h"

#include <cwchar>

namespace {

// Keeps the closing backslash, so a file name can be appended directly:
// C:\Tools\VesmerSettings.exe gives C:\Tools\. The buffer has room for the longest path Windows
// allows.
std::wstring programFolder()
{
    std::wstring path(32768, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(length);
    size_t slash = path.find_last_of(L'\\');
    return slash == std::wstring::npos ? L"" : path.substr(0, slash + 1);
}

// This process's environment without its VESMER_* variables, then ours;
// each "NAME=VALUE" ended by a NUL, the block by one more.
std::wstring environmentBlock(const std::vector<std::pair<std::wstring, std::wstring>> &added)
{
    std::wstring block;
    wchar_t *own = GetEnvironmentStringsW();
    // Entries lie one after another, each closed by a NUL, and an empty entry ends the block. The
    // comparison ignores case, as Windows does for variable names.
    for (const wchar_t *entry = own; entry != nullptr && *entry != L'\0'; entry += wcslen(entry) + 1)
        if (_wcsnicmp(entry, L"VESMER_", 7) != 0)
            block.append(entry).push_back(L'\0');
    if (own != nullptr)
        FreeEnvironmentStringsW(own);
    for (const auto &variable : added)
        block.append(variable.first + L"=" + variable.second).push_back(L'\0');
    block.push_back(L'\0');
    return block;
}

// Converts the bytes, then puts a CR before each LF that lacks one, so "a\nb\r\n" becomes
// "a\r\nb\r\n". Empty input gives an empty text.
std::wstring wideFromUtf8(const std::string &bytes)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], size);
    std::wstring lines;
    for (wchar_t c : text) {
        if (c == L'\n' && (lines.empty() || lines.back() != L'\r'))
            lines.push_back(L'\r');
        lines.push_back(c);
    }
    return lines;
}

} // namespace

VesmerRun runVesmer(const std::wstring &arguments,
                    const std::vector<std::pair<std::wstring, std::wstring>> &environment, DWORD limit)
{
    VesmerRun run;
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, &inherited, 0))
        return run;
    // The child should inherit the writing end but not the reading end, which stays with this
    // process.
    SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writer;
    startup.hStdError = writer;
    std::wstring program = programFolder() + L"vesmer.exe";
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    std::wstring block = environmentBlock(environment);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write to the command line, so it gets a modifiable buffer. Naming the
    // program by its full path as well avoids a search for it.
    run.started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                 CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, &block[0], nullptr, &startup,
                                 &process) != FALSE;
    // The block can contain the password.
    SecureZeroMemory(&block[0], block.size() * sizeof(wchar_t));
    // While this process held a writing end of its own, the pipe would not break when the child
    // ends, and the loop below waits for that.
    CloseHandle(writer);
    if (!run.started) {
        CloseHandle(reader);
        return run;
    }
    std::string bytes;
    DWORD started = GetTickCount();
    // Peeks before reading because ReadFile would block on an empty pipe and the limit could not
    // be checked.
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(reader, nullptr, 0, nullptr, &available, nullptr))
            break; // the program has ended and closed its end
        if (available > 0) {
            char buffer[4096];
            DWORD count = 0;
            if (!ReadFile(reader, buffer, sizeof buffer, &count, nullptr) || count == 0)
                break;
            // Bytes are collected raw and decoded after the loop, so a UTF-8 character split
            // between two reads stays whole.
            bytes.append(buffer, count);
        } else if (GetTickCount() - started > limit) {
            // The exit code 1 makes the caller treat a run that was cut off as failed; output read
            // so far is kept.
            TerminateProcess(process.hProcess, 1);
            break;
        } else {
            WaitForSingleObject(process.hProcess, 20);
        }
    }
    // The pipe can close shortly before the process has ended, and the exit code is final just
    // after that.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(reader);
    run.output = wideFromUtf8(bytes);
    return run;
}
