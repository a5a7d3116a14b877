// platform_posix.cpp - arguments, environment and terminal on Linux, where
// they are bytes already.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "settings.h"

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

bool stderrIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void prepareConsole()
{
    // A reader that goes away shows as EPIPE on the next write, which ends
    // the tool quietly, instead of a signal that kills it mid-way.
    signal(SIGPIPE, SIG_IGN);
}

bool writeStdout(const std::string &bytes, bool &brokenPipe, std::string &error)
{
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = write(STDOUT_FILENO, bytes.data() + written, bytes.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            brokenPipe = errno == EPIPE;
            error = std::strerror(errno);
            return false;
        }
        written += static_cast<size_t>(count);
    }
    return true;
}

void clearSystemError()
{
    errno = 0;
}

std::string lastSystemErrorText()
{
    return errno == 0 ? std::string() : std::string(std::strerror(errno));
}

bool lastSystemErrorBrokeAConnection()
{
    return errno == ECONNRESET || errno == ENOTCONN || errno == EPIPE;
}

std::string configFilePath()
{
    const char *xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg)
        return std::string(xdg) + "/vesmer/config";
    const char *home = std::getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/vesmer/config";
    return "";
}

bool readSettingsFile(const std::string &path, std::string &text, bool &isPrivate, bool &missing,
                      std::string &error)
{
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        missing = errno == ENOENT || errno == ENOTDIR;
        error = std::strerror(errno);
        return false;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        error = "not a regular file";
        return false;
    }
    isPrivate = status.st_uid == geteuid() && (status.st_mode & 077) == 0;
    char buffer[4096];
    ssize_t count = 0;
    while ((count = read(descriptor, buffer, sizeof buffer)) != 0) {
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            error = std::strerror(errno);
            close(descriptor);
            return false;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    close(descriptor);
    return true;
}

std::string privateFileAdvice(const std::string &path)
{
    return "chmod 600 " + path;
}

std::FILE *openForReading(const std::string &path)
{
    return std::fopen(path.c_str(), "rb");
}

void readRegistrySettings(SettingsLayer &)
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
