// rdfdbd: a development RDF database server speaking the RDFDB text protocol.
#include <arpa/inet.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "command_executor.h"
#include "descriptor_limit.h"
#include "listen_address.h"
#include "network_server.h"
#include "password_input.h"
#include "postgres_connection.h"
#include "postgres_store.h"
#include "rdf_loader.h"
#include "server_options.h"
#include "server_stats.h"
#include "service_notify.h"
#include "sqlite_connection.h"
#include "store_pool.h"
#include "transfer_command.h"
#include "user_directory.h"
#include "version.h"

namespace {

using namespace rdfdbd;

int runPasswd(const PasswdOptions &options)
{
    if (options.access && usersFileHas(options.usersFile, options.user)) {
        setUserAccess(options.usersFile, options.user, *options.access);
        std::cerr << "rdfdbd: " << options.user << " is " << accessName(*options.access) << " in "
                  << options.usersFile << "\n";
        return 0;
    }
    const std::string password = readNewPassword(options.user);
    setUserPassword(options.usersFile, options.user, password, options.access);
    std::cerr << "rdfdbd: password of " << options.user << " set in " << options.usersFile << "\n";
    return 0;
}

// SIGHUP: the users file is read again; a file that cannot be read keeps
// the users as they were. No connection is dropped.
void reloadUsers(const ServeOptions &options, CommandExecutor &executor)
{
    if (options.usersFile.empty())
        return;
    notifyServiceManager("RELOADING=1");
    try {
        UserDirectory users = UserDirectory::fromFile(options.usersFile);
        const bool hasAdministrator = users.hasAdministrator();
        executor.replaceUsers(std::move(users));
        std::cerr << "rdfdbd: users file " << options.usersFile << " read again"
                  << (hasAdministrator ? "" : "; it marks no user as administrator") << "\n";
    } catch (const std::exception &error) {
        std::cerr << "rdfdbd: users file not read again, the users stay as they were: " << error.what()
                  << "\n";
    }
    notifyServiceManager("READY=1");
}

StoreSettings storeSettings(const ServeOptions &options)
{
    StoreSettings settings;
    if (options.memory) {
        settings.sqlitePath = ":memory:";
    } else if (!options.dataDir.empty()) {
        if (mkdir(options.dataDir.c_str(), 0700) != 0 && errno != EEXIST)
            throw std::runtime_error("cannot create " + options.dataDir);
        settings.sqlitePath = options.dataDir + "/rdfdbd.sqlite3";
    } else if (options.store.rfind("sqlite:", 0) == 0) {
        settings.sqlitePath = options.store.substr(7);
    } else {
        checkPostgresUri(options.store);
        for (const std::string &replica : options.readReplicas)
            checkPostgresUri(replica);
        settings.postgresUri = options.store;
        settings.replicaUris = options.readReplicas;
        settings.replicaMaxLagSeconds = options.replicaMaxLagSeconds;
        // A backstop a little behind the server's own select time limit,
        // for a select the server cannot stop itself.
        if (options.limits.selectTimeoutSeconds > 0)
            settings.statementTimeoutMs = static_cast<int>(options.limits.selectTimeoutSeconds * 1000) + 500;
    }
    return settings;
}

// Written whole (a new file renamed over the old), so a reader never sees
// half an address; a server listening on every address is reached on the
// loopback one.
void recordAddress(const std::string &path, const ListenAddress &address, uint16_t port)
{
    char host[INET_ADDRSTRLEN] = "127.0.0.1";
    if (address.host.s_addr != htonl(INADDR_ANY))
        inet_ntop(AF_INET, &address.host, host, sizeof host);
    const std::string partial = path + ".partial";
    FILE *file = std::fopen(partial.c_str(), "w");
    const bool written = file && std::fprintf(file, "%s:%u\n", host, static_cast<unsigned>(port)) > 0;
    if ((file && std::fclose(file) != 0) || !written || std::rename(partial.c_str(), path.c_str()) != 0)
        std::cerr << "rdfdbd: cannot record the server's address in " << path << "\n";
}

int runServer(const ServeOptions &options)
{
    const std::optional<ListenAddress> address = parseListenAddress(options.listen);
    if (!address)
        throw std::invalid_argument("--listen needs a dotted IPv4 address and a port, as 127.0.0.1:7001 (no "
                                    "host names): " +
                                    options.listen);
    const UserDirectory users =
        options.usersFile.empty() ? UserDirectory() : UserDirectory::fromFile(options.usersFile);
    if (!users.hasAdministrator())
        std::cerr << "rdfdbd: warning: " << options.usersFile
                  << " marks no user as administrator, so every writer may create and drop "
                     "databases; mark one with rdfdbd passwd --admin USER\n";
    if (!listeningAllowed(*address, users.hasUsersFile()))
        throw std::runtime_error(
            "without --users the only user is admin with no password: listen on 127.0.0.1 only");

    const std::string descriptorWarning =
        descriptorLimitWarning(raiseDescriptorLimit(), options.limits.maxConnections,
                               descriptorsBesidesClients(options.workers, options.readReplicas.size()));
    if (!descriptorWarning.empty())
        std::cerr << "rdfdbd: " << descriptorWarning << "\n";

    const StoreSettings settings = storeSettings(options);
    StorePool stores(settings, options.workers);
    if (!settings.postgresUri.empty()) {
        const std::string encoding = postgresEncodingWarning(settings.postgresUri);
        if (!encoding.empty())
            std::cerr << "rdfdbd: warning: " << encoding << "\n";
    }
    for (const auto &[database, file] : options.loads) {
        StorePool::Lease store = stores.acquire();
        const size_t count = loadRdfFile(*store, database, file);
        std::cerr << "rdfdbd: loaded " << count << " statements from " << file << " into " << database
                  << "\n";
    }

    // Signals are taken by sigwait below; no worker thread sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    ServerStats stats;
    CommandExecutor executor(stores, users, stats);
    NetworkServer server(executor, stats, options.limits, options.loginLimits);
    const uint16_t port = server.listen(*address);
    // rdfdbd dump, restore and backup find the server that holds the file here.
    const bool recordsAddress = !settings.sqlitePath.empty() && settings.sqlitePath != ":memory:";
    if (recordsAddress)
        recordAddress(addressFileOf(settings.sqlitePath), *address, port);
    std::printf("%u\n", static_cast<unsigned>(port));
    std::fflush(stdout);

    std::thread serving([&] { server.run(options.workers); });
    notifyServiceManager("READY=1");
    int signalNumber = 0;
    while (sigwait(&stopSignals, &signalNumber) == 0 && signalNumber == SIGHUP)
        reloadUsers(options, executor);
    notifyServiceManager("STOPPING=1");
    server.stop();
    serving.join();
    if (recordsAddress)
        unlink(addressFileOf(settings.sqlitePath).c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const Options options = parseOptions(args);
        if (options.help || options.version) {
            std::cout << (options.version ? "rdfdbd " VESMER_VERSION "\n"
                                          : std::string(USAGE) + "\n" + HELP_TEXT);
            std::cout.flush();
            return std::cout ? 0 : 1;
        }
        if (options.passwd)
            return runPasswd(*options.passwd);
        if (options.transfer) {
            configureSqlite();
            return runTransfer(*options.transfer);
        }
        configureSqlite();
        return runServer(*options.serve);
    } catch (const std::invalid_argument &error) {
        std::cerr << "rdfdbd: " << error.what() << "\n" << USAGE;
        return 2;
    } catch (const std::exception &error) {
        std::cerr << "rdfdbd: " << error.what() << "\n";
        return 1;
    }
}
