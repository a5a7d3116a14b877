// Command-line parsing.
#include "server_options.h"

#include <stdexcept>

namespace rdfdbd {

const char *const USAGE = "usage: rdfdbd --listen HOST:PORT (--data DIR | --memory) [--load DB=FILE]...\n"
                          "              [--users FILE] [--workers N]\n"
                          "       rdfdbd passwd --users FILE USER   (reads the password from stdin)\n"
                          "       rdfdbd --help | --version\n";

const char *const HELP_TEXT =
    "rdfdbd: a development RDFDB server, keeping its statements in SQLite.\n"
    "\n"
    "  --listen HOST:PORT   the IPv4 address and port to accept connections on;\n"
    "                       port 0 picks a free one. The port is printed on stdout\n"
    "                       once the server accepts connections.\n"
    "  --data DIR           keep the store in DIR/rdfdbd.sqlite3\n"
    "  --memory             keep the store in memory\n"
    "  --load DB=FILE       load Turtle (N-Triples for a name ending in .nt) into\n"
    "                       database DB at start, creating it; may be repeated\n"
    "  --users FILE         the users and their password hashes (name:hash lines);\n"
    "                       without it the only user is admin with the empty\n"
    "                       password, and only loopback addresses may be used\n"
    "  --workers N          commands run at once, 1 to 256 (8)\n"
    "  passwd --users FILE USER\n"
    "                       set USER's password in FILE, read from stdin\n"
    "  --help               this help\n"
    "  --version            the version\n"
    "\n"
    "SIGTERM or SIGINT stops the server.\n";

namespace {

std::string valueAfter(const std::vector<std::string> &args, size_t &i)
{
    if (i + 1 >= args.size())
        throw std::invalid_argument(args[i] + " needs a value");
    return args[++i];
}

PasswdOptions parsePasswd(const std::vector<std::string> &args)
{
    PasswdOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--users")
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
        else if (arg == "--users")
            options.usersFile = valueAfter(args, i);
        else if (arg == "--workers") {
            const std::string value = valueAfter(args, i);
            const unsigned long workers = std::stoul(value);
            if (workers < 1 || workers > 256)
                throw std::invalid_argument("--workers: 1 to 256");
            options.workers = workers;
        } else if (arg == "--load") {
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
    if (options.memory == !options.dataDir.empty())
        throw std::invalid_argument("give exactly one of --data DIR and --memory");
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
    else
        options.serve = parseServe(args);
    return options;
}

} // namespace rdfdbd
