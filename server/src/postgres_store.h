// The store in PostgreSQL: the same tables and indexes as the SQLite store,
// shared by any number of rdfdbd processes. Nothing is remembered between
// commands, so every process sees what the database holds.
#pragma once

#include <cstdint>
#include <string>

#include "postgres_connection.h"
#include "triple_store.h"

namespace rdfdbd {

// The layout this rdfdbd reads and writes; a database with another version
// in rdfdbd_schema is refused at start.
constexpr int POSTGRES_SCHEMA_VERSION = 1;

// What an operator is told at start about the database's encoding: "" for
// SQL_ASCII, which keeps the bytes of every term as clients send them;
// for any other a warning that says what goes wrong and what to do.
std::string encodingWarning(const std::string &encoding);
// encodingWarning for the database that `uri` names, asked on a connection
// of its own. Throws StoreUnavailable when PostgreSQL cannot be reached.
std::string postgresEncodingWarning(const std::string &uri);

class PostgresStore : public TripleStore {
public:
    enum class Role {
        PRIMARY, // lays out the schema on first use, takes writes
        REPLICA, // reads only; connects on first use
    };
    // trackCommits: lastCommitPosition asks for the primary's WAL position
    // (needed only when replicas serve reads).
    // statementTimeoutMs: the server's own limit on each statement of this
    // connection (0: none), a backstop behind the select time limit.
    PostgresStore(const std::string &uri, Role role, bool trackCommits = false, int statementTimeoutMs = 0);

    SqlDialect dialect() const override
    {
        return SqlDialect::POSTGRESQL;
    }
    std::optional<int64_t> databaseId(const std::string &name) override;
    bool createDatabase(const std::string &name) override;
    bool dropDatabase(const std::string &name) override;
    void applyChange(int64_t database, ChangeCommand::Kind kind,
                     const std::vector<Statement> &statements) override;
    // Always nullopt: ids stay in the database, found by the query itself.
    std::optional<int64_t> committedTermId(const Term &term) override;
    uint64_t lastCommitPosition() override;
    void setInterruptCheck(std::function<bool()> check) override
    {
        sql_.setInterruptCheck(std::move(check));
    }
    void query(const std::string &sql, const std::vector<SqlValue> &params,
               const std::function<void(const ResultRow &)> &onRow) override;

    void beginBulk() override;
    void addBulk(int64_t database, const Term &subject, const Term &predicate, const Term &object) override;
    void commitBulk() override;
    void rollbackBulk() override;

    // The server's schema version check: throws std::runtime_error with a
    // message for the operator.
    static void checkSchemaVersion(PostgresConnection &connection);

protected:
    void beginRead() override;
    void endRead() override;

private:
    void layOutSchema();
    int64_t internTerm(const Term &term);
    void applyOnce(int64_t database, ChangeCommand::Kind kind, const std::vector<Statement> &statements);
    void flushBulk();

    PostgresConnection sql_;
    bool trackCommits_;
    bool committedSince_ = false;
    std::string bulkBuffer_;
    bool inBulk_ = false;
};

// "X/Y" as PostgreSQL writes a WAL position, as one number; 0 when malformed.
uint64_t parseWalPosition(std::string_view text);
// The server's current WAL write position; 0 when it gives none.
uint64_t currentWalPosition(PostgresConnection &connection);

} // namespace rdfdbd
