// The store opened here, or reached through its server.
#include "transfer_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "admin_client.h"
#include "postgres_connection.h"
#include "postgres_store.h"
#include "rdf/ntriples_writer.h"
#include "sqlite_store.h"
#include "status.h"
#include "store_transfer.h"

namespace rdfdbd {
namespace {

// Statements a restore sends to the server in one command, about.
constexpr size_t RESTORE_CHUNK_BYTES = 512u << 10;

struct FileCloser {
    void operator()(FILE *file) const
    {
        if (file && file != stdin && file != stdout)
            fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool exists(const std::string &path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string sqlitePathOf(const TransferOptions &options)
{
    if (!options.dataDir.empty())
        return options.dataDir + "/rdfdbd.sqlite3";
    if (options.store.rfind("sqlite:", 0) == 0)
        return options.store.substr(7);
    return {};
}

std::string passwordOf(const TransferOptions &options)
{
    std::string password;
    if (!options.passwordFile.empty()) {
        std::ifstream file(options.passwordFile);
        if (!file)
            throw std::runtime_error("cannot read " + options.passwordFile);
        std::getline(file, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    } else if (const char *given = std::getenv("RDFDBD_PASSWORD")) {
        password = given;
    }
    return password;
}

std::string recordedAddress(const std::string &sqlitePath)
{
    std::ifstream file(addressFileOf(sqlitePath));
    std::string address;
    if (!file || !std::getline(file, address) || address.empty())
        throw std::runtime_error(sqlitePath + " is in use by another process that records no address; give "
                                              "--server HOST:PORT");
    return address;
}

// The store itself, or nothing when a server holds it.
std::unique_ptr<TripleStore> openStore(const TransferOptions &options, const std::string &sqlitePath)
{
    if (sqlitePath.empty()) {
        checkPostgresUri(options.store);
        return std::make_unique<PostgresStore>(options.store, PostgresStore::Role::PRIMARY);
    }
    if (options.kind != TransferOptions::Restore && !exists(sqlitePath))
        throw std::runtime_error("no store at " + sqlitePath);
    if (!options.dataDir.empty() && mkdir(options.dataDir.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("cannot create " + options.dataDir);
    try {
        return std::make_unique<SqliteStore>(sqlitePath);
    } catch (const std::runtime_error &error) {
        if (std::string(error.what()).find("in use by another process") == std::string::npos)
            throw;
        return nullptr;
    }
}

File openOutput(const std::string &path)
{
    if (path.empty())
        return File(stdout);
    File file(fopen(path.c_str(), "wb"));
    if (!file)
        throw std::runtime_error("cannot write " + path);
    return file;
}

void writeAll(FILE *file, std::string_view text, const std::string &path)
{
    if (fwrite(text.data(), 1, text.size(), file) != text.size())
        throw std::runtime_error("cannot write " + (path.empty() ? std::string("stdout") : path));
}

void finishOutput(File &file, const std::string &path)
{
    if (fflush(file.get()) != 0 || ferror(file.get()))
        throw std::runtime_error("cannot write " + (path.empty() ? std::string("stdout") : path));
}

// The statements of the file, by the database each goes into.
std::map<std::string, std::vector<rdf::Statement>> readRestore(const TransferOptions &options)
{
    File input(options.file.empty() ? stdin : fopen(options.file.c_str(), "rb"));
    if (!input)
        throw std::runtime_error("cannot open " + options.file);
    const std::string source = options.file.empty() ? "stdin" : options.file;
    rdf::ReadSettings settings;
    settings.syntax = rdf::Syntax::NQuads;
    std::map<std::string, std::vector<rdf::Statement>> byDatabase;
    std::string misplaced;
    std::string error;
    const bool read = rdf::readRdf(
        settings, [&](char *buffer, size_t size) { return fread(buffer, 1, size, input.get()); },
        [&](const rdf::Statement &statement) {
            std::string database = databaseOfStatement(statement, options.database);
            if (database.empty() || (!options.database.empty() && database != options.database)) {
                misplaced = "line " + std::to_string(statement.line) + ": " +
                            (statement.hasGraph
                                 ? "the graph " + rdf::writeNode(statement.graph) +
                                       (options.database.empty()
                                            ? " names no database (" + std::string(GRAPH_PREFIX) + "NAME)"
                                            : " is not database " + options.database)
                                 : std::string("a statement without a graph; give --database"));
                return false;
            }
            rdf::Statement kept = statement;
            kept.hasGraph = false;
            byDatabase[database].push_back(std::move(kept));
            return true;
        },
        error);
    if (ferror(input.get()))
        throw std::runtime_error("cannot read " + source);
    if (!read || !misplaced.empty())
        throw std::runtime_error(source + ": " + (misplaced.empty() ? error : misplaced) +
                                 "; nothing was restored");
    if (!options.database.empty())
        byDatabase[options.database];
    return byDatabase;
}

std::vector<std::string> namesOf(const std::map<std::string, std::vector<rdf::Statement>> &byDatabase)
{
    std::vector<std::string> names;
    for (const auto &[name, statements] : byDatabase)
        names.push_back(name);
    return names;
}

size_t countOf(const std::map<std::string, std::vector<rdf::Statement>> &byDatabase)
{
    size_t count = 0;
    for (const auto &[name, statements] : byDatabase)
        count += statements.size();
    return count;
}

std::string protocolFailure(const ProtocolError &error)
{
    return error.text1() + (error.text2().empty() ? "" : ": " + error.text2());
}

int transferOnStore(const TransferOptions &options, TripleStore &store)
{
    try {
        switch (options.kind) {
        case TransferOptions::Dump: {
            File output = openOutput(options.file);
            dumpStore(store,
                      options.database.empty() ? std::nullopt : std::optional<std::string>(options.database),
                      [&](std::string_view line) { writeAll(output.get(), line, options.file); });
            finishOutput(output, options.file);
            return 0;
        }
        case TransferOptions::Restore: {
            const auto byDatabase = readRestore(options);
            prepareRestore(store, namesOf(byDatabase), options.replace);
            for (const auto &[name, statements] : byDatabase)
                restoreStatements(store, name, statements);
            fprintf(stderr, "rdfdbd: restored %zu statements\n", countOf(byDatabase));
            return 0;
        }
        case TransferOptions::Backup:
            if (exists(options.file))
                throw std::runtime_error(options.file + " exists; a backup goes into a new file");
            backupStore(store, options.file);
            chmod(options.file.c_str(), 0600); // the store's statements, as private as its folder
            return 0;
        }
    } catch (const ProtocolError &error) {
        throw std::runtime_error(protocolFailure(error));
    }
    return 1;
}

unsigned char base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return static_cast<unsigned char>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<unsigned char>(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return static_cast<unsigned char>(c - '0' + 52);
    return c == '+' ? 62 : 63;
}

std::string base64Decoded(std::string_view line)
{
    std::string bytes;
    for (size_t i = 0; i + 3 < line.size(); i += 4) {
        const unsigned value = base64Value(line[i]) << 18 | base64Value(line[i + 1]) << 12 |
                               (line[i + 2] == '=' ? 0 : base64Value(line[i + 2]) << 6) |
                               (line[i + 3] == '=' ? 0 : base64Value(line[i + 3]));
        bytes += static_cast<char>(value >> 16);
        if (line[i + 2] != '=')
            bytes += static_cast<char>((value >> 8) & 255);
        if (line[i + 3] != '=')
            bytes += static_cast<char>(value & 255);
    }
    return bytes;
}

int transferThroughServer(const TransferOptions &options, AdminClient &client, const std::string &address)
{
    switch (options.kind) {
    case TransferOptions::Dump: {
        File output = openOutput(options.file);
        client.run(options.database.empty() ? "dump" : "dump " + options.database,
                   [&](std::string_view line) {
                       writeAll(output.get(), line, options.file);
                       writeAll(output.get(), "\n", options.file);
                   });
        finishOutput(output, options.file);
        return 0;
    }
    case TransferOptions::Restore: {
        const auto byDatabase = readRestore(options);
        std::string prepare = std::string("restore prepare ") + (options.replace ? "replace" : "new");
        for (const std::string &name : namesOf(byDatabase))
            prepare += " " + name;
        client.run(prepare, [](std::string_view) {});
        for (const auto &[name, statements] : byDatabase) {
            std::string command;
            for (size_t i = 0; i < statements.size(); ++i) {
                if (command.empty())
                    command = "restore into " + name + "\n";
                command += rdf::writeStatement(statements[i]);
                if (command.size() >= RESTORE_CHUNK_BYTES || i + 1 == statements.size()) {
                    client.run(command, [](std::string_view) {});
                    command.clear();
                }
            }
        }
        fprintf(stderr, "rdfdbd: restored %zu statements through the server at %s\n", countOf(byDatabase),
                address.c_str());
        return 0;
    }
    case TransferOptions::Backup: {
        if (exists(options.file))
            throw std::runtime_error(options.file + " exists; a backup goes into a new file");
        const std::string partial = options.file + ".partial";
        {
            File output = openOutput(partial);
            client.run("backup",
                       [&](std::string_view line) { writeAll(output.get(), base64Decoded(line), partial); });
            finishOutput(output, partial);
        }
        chmod(partial.c_str(), 0600); // the store's statements, as private as its folder
        if (rename(partial.c_str(), options.file.c_str()) != 0)
            throw std::runtime_error("cannot write " + options.file);
        return 0;
    }
    }
    return 1;
}

} // namespace

std::string addressFileOf(const std::string &sqlitePath)
{
    return sqlitePath + ".address";
}

int runTransfer(const TransferOptions &options)
{
    if (!options.server.empty()) {
        AdminClient client(options.server, options.user, passwordOf(options));
        return transferThroughServer(options, client, options.server);
    }
    const std::string sqlitePath = sqlitePathOf(options);
    if (options.kind == TransferOptions::Backup && sqlitePath.empty())
        throw std::runtime_error(
            "backup copies SQLite stores; for PostgreSQL use pg_dump or a base backup, or "
            "rdfdbd dump");
    // A server that records its address holds the file: ask it first,
    // rather than wait for the file's lock. An address left by a server
    // that has gone answers no connection; the store is then opened here.
    if (!sqlitePath.empty() && exists(addressFileOf(sqlitePath))) {
        std::unique_ptr<AdminClient> client;
        try {
            client =
                std::make_unique<AdminClient>(recordedAddress(sqlitePath), options.user, passwordOf(options));
        } catch (const ConnectionFailed &) {
        }
        if (client)
            return transferThroughServer(options, *client, recordedAddress(sqlitePath));
    }
    std::unique_ptr<TripleStore> store = openStore(options, sqlitePath);
    if (store)
        return transferOnStore(options, *store);
    const std::string address = recordedAddress(sqlitePath);
    AdminClient client(address, options.user, passwordOf(options));
    return transferThroughServer(options, client, address);
}

} // namespace rdfdbd
