// platform_win32.cpp - arguments, environment and console on Windows, read
// through the UTF-16 interfaces so that names outside the ANSI code page
// survive.
#include "platform.h"

#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

std::string utf8FromWide(const wchar_t *text)
{
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1)
        return "";
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

std::wstring wideFromUtf8(const std::string &text)
{
    int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1)
        return L"";
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], size);
    out.resize(static_cast<size_t>(size) - 1);
    return out;
}

} // namespace

std::vector<std::string> programArguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

bool environmentVariable(const char *name, std::string &value)
{
    const wchar_t *text = _wgetenv(wideFromUtf8(name).c_str());
    if (!text)
        return false;
    value = utf8FromWide(text);
    return true;
}

bool stdoutIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

void prepareConsole()
{
    if (stdoutIsTerminal())
        SetConsoleOutputCP(CP_UTF8);
    // Line ends stay LF, as on Linux, so that scripts read the same output.
    _setmode(_fileno(stdout), _O_BINARY);
}

std::filesystem::path pathFromUtf8(const std::string &text)
{
    return std::filesystem::path(wideFromUtf8(text));
}

std::string utf8FromPath(const std::filesystem::path &path)
{
    return utf8FromWide(path.wstring().c_str());
}

} // namespace cli
