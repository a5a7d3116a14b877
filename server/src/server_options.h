// The command line of rdfdbd.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "login_limiter.h"
#include "server_limits.h"
#include "user_directory.h"

namespace rdfdbd {

struct ServeOptions {
    std::string listen;
    std::string dataDir; // empty with --memory
    bool memory = false;
    std::string store;                     // --store sqlite:PATH or a postgresql:// URI
    std::vector<std::string> readReplicas; // postgresql:// URIs
    double replicaMaxLagSeconds = 5;
    std::string usersFile;
    std::vector<std::pair<std::string, std::string>> loads; // database, file
    size_t workers = 8;
    ServerLimits limits;
    LoginLimits loginLimits;
};

struct PasswdOptions {
    std::string usersFile;
    std::string user;
    std::optional<Access> access; // --read-only, --writer, --admin
};

// rdfdbd dump | restore | backup: a store's statements out and back in
// whole, directly or through the server that holds the store.
struct TransferOptions {
    enum Kind {
        Dump,
        Restore,
        Backup
    } kind = Dump;
    std::string dataDir;  // --data DIR
    std::string store;    // --store sqlite:FILE or a postgresql:// URI
    std::string database; // --database NAME; empty: every database
    std::string server;   // --server HOST:PORT; empty: the one the store's folder names, if any
    std::string user = "admin";
    std::string passwordFile; // empty: RDFDBD_PASSWORD, or the empty password
    bool replace = false;     // restore --replace
    std::string file;         // FILE, or backup's OUT; empty: stdout / stdin
};

struct Options {
    bool help = false;    // --help: print HELP_TEXT
    bool version = false; // --version
    std::optional<ServeOptions> serve;
    std::optional<PasswdOptions> passwd;
    std::optional<TransferOptions> transfer;
};

// Throws std::invalid_argument with a message for the user.
Options parseOptions(const std::vector<std::string> &args);

extern const char *const USAGE;
// USAGE with what each option does; also the source of the man page.
extern const char *const HELP_TEXT;

} // namespace rdfdbd
