// Who may log in, and what each user may do. Without a users file the only
// user is "admin", an administrator with the empty password; a users file
// holds "name:crypt-hash[:mark]" lines written by "rdfdbd passwd".
#pragma once

#include <map>
#include <optional>
#include <string>

namespace rdfdbd {

// What a logged-in user may do. A writer's line has no mark, so files
// written before the marks existed keep their meaning.
enum class Access {
    ReadOnly, // select and stats only
    Writer,   // also insert and delete; create and drop while no administrator exists
    Admin     // everything
};

// "read-only", "writer", "admin".
const char *accessName(Access access);

// One line of a users file.
struct UserAccount {
    std::string hash;
    Access access = Access::Writer;
};

class UserDirectory {
public:
    // The built-in directory: admin with the empty password.
    UserDirectory() = default;
    // Reads a users file (LF or CR LF lines); throws std::runtime_error when
    // it cannot be read, may be read by group or others, or holds a
    // malformed line, an unknown mark or a hash other than yescrypt.
    static UserDirectory fromFile(const std::string &path);

    bool hasUsersFile() const
    {
        return fromFile_;
    }
    // The user's access when the password is right; nothing otherwise.
    std::optional<Access> check(const std::string &user, const std::string &password) const;
    bool hasUser(const std::string &user) const
    {
        return fromFile_ ? accounts_.count(user) != 0 : user == "admin";
    }
    // False for a users file that marks nobody as administrator: then
    // writers also create and drop databases, as before the marks.
    bool hasAdministrator() const;
    // Whether a logged-in user with this access may create and drop databases.
    bool mayManageDatabases(Access access) const
    {
        return access == Access::Admin || (access == Access::Writer && !hasAdministrator());
    }

private:
    bool fromFile_ = false;
    std::map<std::string, UserAccount> accounts_;
    std::string dummyHash_;
};

// Adds a user to the users file (created when missing, mode 0600) with a
// freshly salted yescrypt hash and the given access (writer when none), or
// replaces an existing user's password, keeping its access unless one is
// given. Writes a new temporary file beside it (refusing one that exists or
// is a link) and renames it over the file, so the file is whole and private
// at every moment. Throws std::runtime_error on failure.
void setUserPassword(const std::string &path, const std::string &user, const std::string &password,
                     std::optional<Access> access = std::nullopt);

// Changes an existing user's access, keeping the password; the file is
// rewritten as setUserPassword does. Throws std::runtime_error on failure,
// also when the user is not in the file.
void setUserAccess(const std::string &path, const std::string &user, Access access);

// Whether the file at path names this user (false when it is missing).
// Throws std::runtime_error when it exists but cannot be read.
bool usersFileHas(const std::string &path, const std::string &user);

// Names that fit the file's format: non-empty, no ':', no control bytes.
bool validUserName(const std::string &user);

} // namespace rdfdbd
