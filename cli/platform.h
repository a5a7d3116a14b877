// platform.h - the few things the tool does differently on Windows: its
// arguments, environment and file names are UTF-8 inside the tool, and
// Windows hands them out as UTF-16.
#ifndef VESMER_CLI_PLATFORM_H
#define VESMER_CLI_PLATFORM_H

#include <filesystem>
#include <string>
#include <vector>

namespace cli {

// The program's arguments without its name, as UTF-8.
std::vector<std::string> programArguments(int argc, char **argv);

// False when the variable is not set.
bool environmentVariable(const char *name, std::string &value);

// Whether standard output is a terminal (a console window on Windows).
bool stdoutIsTerminal();

// Makes a console show the UTF-8 the tool writes.
void prepareConsole();

std::filesystem::path pathFromUtf8(const std::string &text);
std::string utf8FromPath(const std::filesystem::path &path);

} // namespace cli

#endif
