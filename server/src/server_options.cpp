// Command-line parsing.
#include "server_options.h"

#include <stdexcept>

namespace rdfdbd {

const char *const USAGE = "usage: rdfdbd --listen HOST:PORT (--data DIR | --memory | --store STORE)\n"
                          "              [--read-replica URI]... [--replica-max-lag SECONDS]\n"
                          "              [--load DB=FILE]... [--users FILE] [--workers N]\n"
                          "       STORE: sqlite:FILE or postgresql://... (password from PGPASSWORD,\n"
                          "              ~/.pgpass or a service file, never in the URI)\n"
                          "       rdfdbd passwd --users FILE USER   (reads the password from stdin)\n";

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
    if (!args.empty() && args[0] == "passwd")
        options.passwd = parsePasswd(args);
    else
        options.serve = parseServe(args);
    return options;
}

} // namespace rdfdbd
