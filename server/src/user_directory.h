// Who may log in. Without a users file the only user is "admin" with the
// empty password; a users file holds "name:crypt-hash" lines written by
// "rdfdbd passwd".
#pragma once

#include <map>
#include <optional>
#include <string>

namespace rdfdbd {

class UserDirectory {
public:
    // The built-in directory: admin with the empty password.
    UserDirectory() = default;
    // Reads a users file; throws std::runtime_error when it cannot be read,
    // may be read by group or others, or holds a malformed line or a hash
    // other than yescrypt.
    static UserDirectory fromFile(const std::string &path);

    bool hasUsersFile() const
    {
        return fromFile_;
    }
    bool check(const std::string &user, const std::string &password) const;

private:
    bool fromFile_ = false;
    std::map<std::string, std::string> hashes_;
    std::string dummyHash_;
};

// Adds or replaces a user in the users file (created when missing, mode
// 0600) with a freshly salted yescrypt hash. Writes a new temporary file
// beside it (refusing one that exists or is a link) and renames it over the
// file, so the file is whole and private at every moment.
// Throws std::runtime_error on failure.
void setUserPassword(const std::string &path, const std::string &user, const std::string &password);

// Names that fit the file's format: non-empty, no ':', no control bytes.
bool validUserName(const std::string &user);

} // namespace rdfdbd
