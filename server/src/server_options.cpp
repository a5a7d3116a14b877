// Command-line parsing.
#include "server_options.h"

#include <arpa/inet.h>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace rdfdbd {

const char *const USAGE =
    "usage: rdfdbd --listen ADDRESS:PORT (--data DIR | --memory | --store STORE)\n"
    "              [--read-replica URI]... [--replica-max-lag SECONDS]\n"
    "              [--load DB=FILE]... [--users FILE] [--workers N] [--max-connections N]\n"
    "              [--max-unauthenticated N] [--max-unauthenticated-per-address N]\n"
    "              [--max-running-per-user N] [--trusted-proxy ADDRESS]...\n"
    "              [--select-timeout SECONDS] [--login-timeout SECONDS]\n"
    "              [--login-delay SECONDS] [--idle-timeout SECONDS] [--max-unsent-mib N]\n"
    "              [--unsent-timeout SECONDS]\n"
    "       rdfdbd passwd --users FILE [--read-only | --writer | --admin] USER\n"
    "       rdfdbd dump (--data DIR | --store STORE) [--database NAME] [CONNECT] [FILE]\n"
    "       rdfdbd restore (--data DIR | --store STORE) [--database NAME] [--replace] [CONNECT] [FILE]\n"
    "       rdfdbd backup (--data DIR | --store sqlite:FILE) [CONNECT] OUT\n"
    "       rdfdbd --help | --version\n"
    "CONNECT: [--server HOST:PORT] [--user NAME] [--password-file FILE]\n";

const char *const HELP_TEXT =
    "rdfdbd: a development RDFDB server, keeping its statements in SQLite or PostgreSQL.\n"
    "\n"
    "  --listen ADDRESS:PORT    the IPv4 address (dotted, as 127.0.0.1; no host\n"
    "                           names) and port to accept connections on; port 0\n"
    "                           picks a free one. The port is printed on stdout\n"
    "                           once the server accepts connections.\n"
    "  --data DIR               keep the store in DIR/rdfdbd.sqlite3\n"
    "  --memory                 keep the store in memory\n"
    "  --store STORE            sqlite:FILE, or a postgresql:// URI; its password comes\n"
    "                           from PGPASSWORD, ~/.pgpass or a service file, never\n"
    "                           from the URI\n"
    "  --read-replica URI       a PostgreSQL streaming replica for selects (repeatable)\n"
    "  --replica-max-lag S      a replica further behind is skipped (default 5)\n"
    "  --load DB=FILE           load Turtle (N-Triples for .nt, N-Quads for .nq) into\n"
    "                           database DB at start, creating it; may be repeated\n"
    "  --users FILE             the users and their password hashes (name:hash\n"
    "                           lines); without it the only user is admin with the\n"
    "                           empty password, and only loopback addresses may be used\n"
    "  --workers N              commands run at once, 1 to 256 (8)\n"
    "  --max-connections N      connections at once; one more is told \"#-4:too many\n"
    "                           connections\" and closed (default 512)\n"
    "  --max-unauthenticated N  connections not logged in yet, all together (default\n"
    "                           a quarter of --max-connections); at the limit the\n"
    "                           oldest of the address holding the most is closed\n"
    "  --max-unauthenticated-per-address N\n"
    "                           connections not logged in yet from one address\n"
    "                           (default 16)\n"
    "  --max-running-per-user N commands of one user running at once; more wait\n"
    "                           (default half of --workers)\n"
    "  --trusted-proxy ADDRESS  a TCP balancer whose connections begin with a PROXY\n"
    "                           header (v1 or v2) naming the client, whose address\n"
    "                           then counts for the login and connection limits\n"
    "                           (repeatable)\n"
    "  --select-timeout S       a select running longer ends with \"#-4:time limit\n"
    "                           exceeded\" (default 5, 0 for none)\n"
    "  --login-timeout S        a connection that has not logged in by then is\n"
    "                           closed (default 10)\n"
    "  --login-delay S          after 5 failed logins of one user from one address\n"
    "                           within a minute, its next login is checked only\n"
    "                           after S seconds, doubling per failure up to 30 s\n"
    "                           (default 1)\n"
    "  --idle-timeout S         a logged-in connection quiet for that long is\n"
    "                           closed (default 0: never)\n"
    "  --unsent-timeout S       a client that reads none of its reply for that long\n"
    "                           is closed (default 60, 0: never)\n"
    "  --max-unsent-mib N       reply bytes waiting for all slow readers together;\n"
    "                           a select beyond it ends with \"#-4:server busy\"\n"
    "                           (default 512)\n"
    "  passwd --users FILE [--read-only | --writer | --admin] USER\n"
    "                           set USER's password in FILE, read from stdin\n"
    "                           (asked twice on a terminal; never empty); a\n"
    "                           new user may only read, writes (the default) or\n"
    "                           administers (also creates and drops databases);\n"
    "                           with a mark, an existing user's mark changes and\n"
    "                           the password stays\n"
    "  dump ... [FILE]          write the store's statements to FILE (stdout without\n"
    "                           it) as N-Quads, each database the graph\n"
    "                           <urn:rdfdbd:database:NAME>, or with --database as\n"
    "                           N-Triples of that database; datatypes, language tags\n"
    "                           and blank nodes as stored\n"
    "  restore ... [FILE]       add the statements of such a file (stdin without it)\n"
    "                           to the databases its graphs name, or with --database\n"
    "                           to that one; a database that holds statements\n"
    "                           refuses unless --replace, which empties it first\n"
    "  backup ... OUT           a consistent copy of a SQLite store in the new file\n"
    "                           OUT, taken while clients read and write\n"
    "                           These three open the store themselves; while a\n"
    "                           server holds a SQLite store they reach it at the\n"
    "                           address it records beside the store (FILE.address),\n"
    "                           or at --server, and log in as --user (admin) with the\n"
    "                           password in --password-file or RDFDBD_PASSWORD\n"
    "                           (empty without either); the user must be an\n"
    "                           administrator, and the server does the work\n"
    "  --help                   this help\n"
    "  --version                the version\n"
    "\n"
    "SIGTERM or SIGINT stops the server; SIGHUP reads the users file again.\n";

namespace {

std::string valueAfter(const std::vector<std::string> &args, size_t &i)
{
    if (i + 1 >= args.size())
        throw std::invalid_argument(args[i] + " needs a value");
    return args[++i];
}

double secondsAfter(const std::vector<std::string> &args, size_t &i)
{
    const std::string option = args[i];
    const std::string value = valueAfter(args, i);
    size_t used = 0;
    double seconds = -1;
    try {
        seconds = std::stod(value, &used);
    } catch (const std::exception &) {
    }
    if (used != value.size() || !(seconds >= 0 && seconds <= 86400))
        throw std::invalid_argument(option + ": seconds from 0 to 86400");
    return seconds;
}

size_t countAfter(const std::vector<std::string> &args, size_t &i, size_t low, size_t high)
{
    const std::string option = args[i];
    const std::string value = valueAfter(args, i);
    size_t used = 0;
    unsigned long long count = 0;
    try {
        count = std::stoull(value, &used);
    } catch (const std::exception &) {
        used = 0;
    }
    if (used == 0 || used != value.size() || value[0] == '-' || count < low || count > high)
        throw std::invalid_argument(option + ": " + std::to_string(low) + " to " + std::to_string(high));
    return static_cast<size_t>(count);
}

PasswdOptions parsePasswd(const std::vector<std::string> &args)
{
    PasswdOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::optional<Access> access = args[i] == "--read-only" ? Access::ReadOnly
                                             : args[i] == "--writer"  ? Access::Writer
                                             : args[i] == "--admin"   ? std::optional<Access>(Access::Admin)
                                                                      : std::nullopt;
        if (access && options.access && *access != *options.access)
            throw std::invalid_argument("give one of --read-only, --writer and --admin");
        if (access)
            options.access = access;
        else if (args[i] == "--users")
            options.usersFile = valueAfter(args, i);
        else if (options.user.empty() && args[i].rfind("--", 0) != 0)
            options.user = args[i];
        else
            throw std::invalid_argument("unexpected argument " + args[i]);
    }
    if (options.usersFile.empty() || options.user.empty())
        throw std::invalid_argument("passwd needs --users FILE and a user name");
    return options;
}

TransferOptions parseTransfer(const std::vector<std::string> &args)
{
    TransferOptions options;
    options.kind = args[0] == "dump"      ? TransferOptions::Dump
                   : args[0] == "restore" ? TransferOptions::Restore
                                          : TransferOptions::Backup;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--data")
            options.dataDir = valueAfter(args, i);
        else if (arg == "--store")
            options.store = valueAfter(args, i);
        else if (arg == "--database" && options.kind != TransferOptions::Backup)
            options.database = valueAfter(args, i);
        else if (arg == "--server")
            options.server = valueAfter(args, i);
        else if (arg == "--user")
            options.user = valueAfter(args, i);
        else if (arg == "--password-file")
            options.passwordFile = valueAfter(args, i);
        else if (arg == "--replace" && options.kind == TransferOptions::Restore)
            options.replace = true;
        else if (options.file.empty() && (arg == "-" || arg.rfind("--", 0) != 0))
            options.file = arg == "-" ? "" : arg;
        else
            throw std::invalid_argument("unexpected argument " + arg);
    }
    if (options.dataDir.empty() == options.store.empty())
        throw std::invalid_argument(args[0] + " needs --data DIR or --store STORE");
    if (options.kind == TransferOptions::Backup && options.file.empty())
        throw std::invalid_argument("backup needs the file to write, OUT");
    return options;
}

ServeOptions parseServe(const std::vector<std::string> &args)
{
    ServeOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--listen")
            options.listen = valueAfter(args, i);
        else if (arg == "--data")
            options.dataDir = valueAfter(args, i);
        else if (arg == "--memory")
            options.memory = true;
        else if (arg == "--store")
            options.store = valueAfter(args, i);
        else if (arg == "--read-replica")
            options.readReplicas.push_back(valueAfter(args, i));
        else if (arg == "--replica-max-lag") {
            const std::string value = valueAfter(args, i);
            size_t used = 0;
            double seconds = -1;
            try {
                seconds = std::stod(value, &used);
            } catch (const std::exception &) {
            }
            if (used != value.size() || !(seconds > 0 && seconds <= 3600))
                throw std::invalid_argument("--replica-max-lag: seconds, more than 0 and at most 3600");
            options.replicaMaxLagSeconds = seconds;
        } else if (arg == "--users")
            options.usersFile = valueAfter(args, i);
        else if (arg == "--workers")
            options.workers = countAfter(args, i, 1, 256);
        else if (arg == "--max-connections")
            options.limits.maxConnections = countAfter(args, i, 1, 100000);
        else if (arg == "--max-unauthenticated")
            options.limits.maxUnauthenticated = countAfter(args, i, 1, 100000);
        else if (arg == "--max-unauthenticated-per-address")
            options.limits.maxUnauthenticatedPerAddress = countAfter(args, i, 1, 100000);
        else if (arg == "--trusted-proxy") {
            const std::string value = valueAfter(args, i);
            in_addr address{};
            if (inet_pton(AF_INET, value.c_str(), &address) != 1)
                throw std::invalid_argument("--trusted-proxy needs an IPv4 address");
            options.limits.trustedProxies.push_back(address.s_addr);
        } else if (arg == "--max-running-per-user")
            options.limits.maxRunningPerUser = countAfter(args, i, 1, 256);
        else if (arg == "--select-timeout")
            options.limits.selectTimeoutSeconds = secondsAfter(args, i);
        else if (arg == "--login-timeout")
            options.limits.loginTimeoutSeconds = secondsAfter(args, i);
        else if (arg == "--login-delay")
            options.loginLimits.firstDelay =
                std::chrono::milliseconds(std::llround(secondsAfter(args, i) * 1000));
        else if (arg == "--unsent-timeout")
            options.limits.unsentTimeoutSeconds = secondsAfter(args, i);
        else if (arg == "--idle-timeout")
            options.limits.idleTimeoutSeconds = secondsAfter(args, i);
        else if (arg == "--max-unsent-mib")
            options.limits.maxUnsentBytes = countAfter(args, i, 1, 1u << 20) << 20;
        else if (arg == "--load") {
            const std::string value = valueAfter(args, i);
            const size_t equals = value.find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value.size())
                throw std::invalid_argument("--load needs DB=FILE");
            options.loads.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    if (options.listen.empty())
        throw std::invalid_argument("--listen is required");
    if (int(options.memory) + int(!options.dataDir.empty()) + int(!options.store.empty()) != 1)
        throw std::invalid_argument("give exactly one of --data DIR, --memory and --store STORE");
    const bool postgres =
        options.store.rfind("postgresql://", 0) == 0 || options.store.rfind("postgres://", 0) == 0;
    if (!options.store.empty() && !postgres && options.store.rfind("sqlite:", 0) != 0)
        throw std::invalid_argument("--store: sqlite:FILE or a postgresql:// URI");
    if (options.store == "sqlite:")
        throw std::invalid_argument("--store sqlite: needs a file name");
    if (!options.readReplicas.empty() && !postgres)
        throw std::invalid_argument("--read-replica needs a PostgreSQL --store");
    return options;
}

} // namespace

Options parseOptions(const std::vector<std::string> &args)
{
    Options options;
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        options.help = true;
    else if (args.size() == 1 && args[0] == "--version")
        options.version = true;
    else if (!args.empty() && args[0] == "passwd")
        options.passwd = parsePasswd(args);
    else if (!args.empty() && (args[0] == "dump" || args[0] == "restore" || args[0] == "backup"))
        options.transfer = parseTransfer(args);
    else
        options.serve = parseServe(args);
    return options;
}

} // namespace rdfdbd
