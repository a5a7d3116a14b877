// Users file and password checks with crypt(3).
#include "user_directory.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace rdfdbd {
namespace {

constexpr const char *HASH_PREFIX = "$y$"; // yescrypt, the only scheme accepted

// The users file must be private to its owner: its hashes can be attacked
// offline by anyone who reads them.
void checkPrivate(const std::string &path, int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0)
        throw std::runtime_error("cannot read users file " + path + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        throw std::runtime_error("users file " + path + " is not a regular file");
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        throw std::runtime_error("users file " + path + " may be read or changed by others (mode " +
                                 std::to_string((info.st_mode >> 6) & 7) +
                                 std::to_string((info.st_mode >> 3) & 7) + std::to_string(info.st_mode & 7) +
                                 "); make it private: chmod 600 " + path);
}

std::optional<Access> accessFromMark(const std::string &mark)
{
    for (Access access : {Access::ReadOnly, Access::Writer, Access::Admin})
        if (mark == accessName(access))
            return access;
    return std::nullopt;
}

// "name:hash[:mark]" lines; blank lines and "#" comments are skipped, and a
// CR before the LF (a file edited on Windows) is no part of the line.
std::map<std::string, UserAccount> parseUsersFile(const std::string &path, const std::string &content,
                                                  bool yescryptOnly)
{
    std::map<std::string, UserAccount> accounts;
    size_t start = 0;
    for (int number = 1; start < content.size(); ++number) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos)
            end = content.size();
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == line.size())
            throw std::runtime_error(where + "malformed line");
        const std::string name = line.substr(0, colon);
        UserAccount account;
        const size_t markColon = line.find(':', colon + 1);
        account.hash = line.substr(colon + 1, markColon == std::string::npos ? std::string::npos
                                                                             : markColon - colon - 1);
        if (markColon != std::string::npos) {
            const std::optional<Access> access = accessFromMark(line.substr(markColon + 1));
            if (!access)
                throw std::runtime_error(where + "the mark of " + name +
                                         " is none of read-only, writer and admin");
            account.access = *access;
        }
        if (account.hash.empty())
            throw std::runtime_error(where + "malformed line");
        if (yescryptOnly && account.hash.rfind(HASH_PREFIX, 0) != 0)
            throw std::runtime_error(where + "the hash of " + name +
                                     " is not yescrypt ($y$); set the password again with rdfdbd passwd");
        accounts[name] = std::move(account);
    }
    return accounts;
}

// passwd may read a file that is not private yet, or holds old hashes: the
// file it writes is private, and its new hash is yescrypt.
std::map<std::string, UserAccount> readUsersFile(const std::string &path, bool mustBePrivate)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot read users file " + path + ": " + std::strerror(errno));
    try {
        if (mustBePrivate)
            checkPrivate(path, fd);
    } catch (...) {
        close(fd);
        throw;
    }
    std::string content;
    char buffer[4096];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        content.append(buffer, static_cast<size_t>(got));
    close(fd);
    if (got < 0)
        throw std::runtime_error("cannot read users file " + path + ": " + std::strerror(errno));
    return parseUsersFile(path, content, mustBePrivate);
}

// A fresh file of our own: never one that is already there (left over, or a
// link planted to make us write elsewhere), private from the start, renamed
// over the old one.
void writeUsersFile(const std::string &path, const std::map<std::string, UserAccount> &accounts)
{
    std::string content;
    for (const auto &[name, account] : accounts) {
        content += name + ':' + account.hash;
        if (account.access != Access::Writer)
            content += std::string(":") + accessName(account.access);
        content += '\n';
    }
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error(
            "cannot create " + temporary + ": " + std::strerror(errno) +
            (errno == EEXIST ? " (another passwd running, or left over: remove it)" : ""));
    const bool written = fchmod(fd, 0600) == 0 &&
                         write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                         fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

std::map<std::string, UserAccount> readUsersFileIfAny(const std::string &path)
{
    if (access(path.c_str(), F_OK) != 0)
        return {};
    return readUsersFile(path, false);
}

bool constantTimeEqual(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

std::string hashPassword(const std::string &password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(HASH_PREFIX, 0, nullptr, 0, setting, sizeof setting))
        throw std::runtime_error("cannot make a salt: " + std::string(std::strerror(errno)));
    auto data = std::make_unique<crypt_data>();
    const char *hash = crypt_rn(password.c_str(), setting, data.get(), sizeof *data);
    if (!hash || hash[0] == '*')
        throw std::runtime_error("cannot hash the password");
    return hash;
}

} // namespace

const char *accessName(Access access)
{
    switch (access) {
    case Access::ReadOnly:
        return "read-only";
    case Access::Writer:
        return "writer";
    case Access::Admin:
        break;
    }
    return "admin";
}

bool validUserName(const std::string &user)
{
    if (user.empty())
        return false;
    for (char c : user)
        if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    return true;
}

UserDirectory UserDirectory::fromFile(const std::string &path)
{
    UserDirectory directory;
    directory.fromFile_ = true;
    directory.accounts_ = readUsersFile(path, true);
    // An unknown user is checked against this, so that a refusal takes as
    // long whether or not the name exists.
    directory.dummyHash_ = hashPassword("no user has this password");
    return directory;
}

std::optional<Access> UserDirectory::check(const std::string &user, const std::string &password) const
{
    if (!fromFile_) {
        if (user == "admin" && password.empty())
            return Access::Admin;
        return std::nullopt;
    }
    auto found = accounts_.find(user);
    const std::string &expected = found == accounts_.end() ? dummyHash_ : found->second.hash;
    auto data = std::make_unique<crypt_data>();
    const char *hash = crypt_rn(password.c_str(), expected.c_str(), data.get(), sizeof *data);
    const bool matches = hash && hash[0] != '*' && constantTimeEqual(hash, expected);
    if (!matches || found == accounts_.end())
        return std::nullopt;
    return found->second.access;
}

bool UserDirectory::hasAdministrator() const
{
    if (!fromFile_)
        return true;
    for (const auto &entry : accounts_)
        if (entry.second.access == Access::Admin)
            return true;
    return false;
}

void setUserPassword(const std::string &path, const std::string &user, const std::string &password,
                     std::optional<Access> access)
{
    if (!validUserName(user))
        throw std::runtime_error("invalid user name");
    std::map<std::string, UserAccount> accounts = readUsersFileIfAny(path);
    UserAccount &account = accounts[user];
    account.hash = hashPassword(password);
    if (access)
        account.access = *access;
    writeUsersFile(path, accounts);
}

void setUserAccess(const std::string &path, const std::string &user, Access access)
{
    std::map<std::string, UserAccount> accounts = readUsersFileIfAny(path);
    auto found = accounts.find(user);
    if (found == accounts.end())
        throw std::runtime_error("no user " + user + " in " + path);
    found->second.access = access;
    writeUsersFile(path, accounts);
}

bool usersFileHas(const std::string &path, const std::string &user)
{
    return readUsersFileIfAny(path).count(user) != 0;
}

} // namespace rdfdbd
