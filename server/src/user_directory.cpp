// Users file and password checks with crypt(3).
#include "user_directory.h"

#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace rdfdbd {
namespace {

constexpr const char *HASH_PREFIX = "$y$"; // yescrypt

std::map<std::string, std::string> readUsersFile(const std::string &path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read users file " + path);
    std::map<std::string, std::string> hashes;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0 || colon + 1 == line.size())
            throw std::runtime_error(path + ":" + std::to_string(number) + ": malformed line");
        hashes[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return hashes;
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
    directory.hashes_ = readUsersFile(path);
    return directory;
}

bool UserDirectory::check(const std::string &user, const std::string &password) const
{
    if (!fromFile_)
        return user == "admin" && password.empty();
    auto found = hashes_.find(user);
    if (found == hashes_.end())
        return false;
    auto data = std::make_unique<crypt_data>();
    const char *hash = crypt_rn(password.c_str(), found->second.c_str(), data.get(), sizeof *data);
    return hash && hash[0] != '*' && constantTimeEqual(hash, found->second);
}

void setUserPassword(const std::string &path, const std::string &user, const std::string &password)
{
    if (!validUserName(user))
        throw std::runtime_error("invalid user name");
    std::map<std::string, std::string> hashes;
    if (access(path.c_str(), F_OK) == 0)
        hashes = readUsersFile(path);
    hashes[user] = hashPassword(password);

    std::ostringstream text;
    for (const auto &[name, hash] : hashes)
        text << name << ':' << hash << '\n';
    const std::string content = text.str();
    const std::string temporary = path + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write " + temporary + ": " + std::strerror(errno));
    const bool written =
        write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) && fsync(fd) == 0;
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace rdfdbd
