// platform_posix.cpp - arguments, environment and terminal on Linux, where
// they are bytes already.
#include "platform.h"

#include <cstdlib>
#include <unistd.h>

namespace cli {

std::vector<std::string> programArguments(int argc, char **argv)
{
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

bool environmentVariable(const char *name, std::string &value)
{
    const char *text = std::getenv(name);
    if (!text)
        return false;
    value = text;
    return true;
}

bool stdoutIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

void prepareConsole()
{
}

std::filesystem::path pathFromUtf8(const std::string &text)
{
    return std::filesystem::path(text);
}

std::string utf8FromPath(const std::filesystem::path &path)
{
    return path.string();
}

} // namespace cli
