// platform.h - the few things the tool does differently on Windows: its
// arguments, environment and file names are UTF-8 inside the tool, and
// Windows hands them out as UTF-16.
#ifndef VESMER_CLI_PLATFORM_H
#define VESMER_CLI_PLATFORM_H

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

struct SettingsLayer;

// The program's arguments without its name, as UTF-8.
std::vector<std::string> programArguments(int argc, char **argv);

// False when the variable is not set.
bool environmentVariable(const char *name, std::string &value);

// Whether standard output is a terminal (a console window on Windows).
bool stdoutIsTerminal();

// Makes a console show the UTF-8 the tool writes.
void prepareConsole();

// Whether standard error is a terminal, where progress lines may go.
bool stderrIsTerminal();

// Writes all bytes to standard output. False on a write error, with
// `brokenPipe` telling a reader that went away (`vesmer ls | head`) from a
// real failure such as a full disk, described in `error`.
bool writeStdout(const std::string &bytes, bool &brokenPipe, std::string &error);

// Forgets the socket layer's last failure, and tells it ("Connection
// refused"); "" when nothing failed since.
void clearSystemError();
std::string lastSystemErrorText();
// Whether that failure broke a connection already made (reset, or used
// after the peer ended it) rather than a connect.
bool lastSystemErrorBrokeAConnection();

// The config file's path: $XDG_CONFIG_HOME/vesmer/config (or
// ~/.config/vesmer/config), %APPDATA%\Vesmer\config on Windows; "" when
// neither variable gives a place.
std::string configFilePath();

// Reads a whole file. False when it is missing (`missing` set) or cannot
// be read (`error` set). `isPrivate`: only its owner, the current user, may
// read or change it.
bool readSettingsFile(const std::string &path, std::string &text, bool &isPrivate, bool &missing,
                      std::string &error);

// How to make a settings file private: "chmod 600 PATH", or on Windows the
// icacls command that leaves access to the user alone.
std::string privateFileAdvice(const std::string &path);

// On Windows the Explorer columns' registry settings (host, port, db, user
// and the password, protected or not), read as Colvane reads them: all five
// from the first key that holds a HostName, else each from the first key
// that holds it; into `layer`, which starts empty. Nothing elsewhere.
void readRegistrySettings(SettingsLayer &layer);

// A file opened to read bytes from, or null.
std::FILE *openForReading(const std::string &path);

std::filesystem::path pathFromUtf8(const std::string &text);
std::string utf8FromPath(const std::filesystem::path &path);

#ifdef _WIN32
// A NUL-terminated UTF-16 text as UTF-8; empty when it cannot be converted.
std::string utf8FromWide(const wchar_t *text);
#endif

} // namespace cli

#endif
