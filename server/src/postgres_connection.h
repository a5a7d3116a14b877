// A thin owner of one libpq connection and its prepared statements. Every
// value reaches PostgreSQL as a bound parameter of a prepared statement.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sql_dialect.h"
#include "triple_store.h"

namespace rdfdbd {

// A failed statement with PostgreSQL's SQLSTATE code.
class PostgresError : public std::runtime_error {
public:
    PostgresError(const std::string &message, std::string sqlState)
        : std::runtime_error(message), sqlState_(std::move(sqlState))
    {
    }
    const std::string &sqlState() const
    {
        return sqlState_;
    }

private:
    std::string sqlState_;
};

// Throws std::runtime_error when uri is no postgresql:// URI or names a
// password: passwords come from PGPASSWORD, ~/.pgpass or a service file,
// never from a command line that every user of the machine can read.
void checkPostgresUri(const std::string &uri);

// A result owned until destroyed; text columns.
class PostgresResult : public ResultRow {
public:
    PostgresResult(PGresult *result, int row = 0) : result_(result), row_(row)
    {
    }
    PostgresResult(PostgresResult &&other) noexcept : result_(other.result_), row_(other.row_)
    {
        other.result_ = nullptr;
    }
    PostgresResult(const PostgresResult &) = delete;
    PostgresResult &operator=(const PostgresResult &) = delete;
    ~PostgresResult() override
    {
        PQclear(result_);
    }

    int rows() const
    {
        return PQntuples(result_);
    }
    int columns() const
    {
        return PQnfields(result_);
    }
    bool columnIsNull(int column) const override
    {
        return PQgetisnull(result_, row_, column) != 0;
    }
    int64_t columnInt(int column) const override;
    std::string_view columnView(int column) const override
    {
        return {PQgetvalue(result_, row_, column), static_cast<size_t>(PQgetlength(result_, row_, column))};
    }

private:
    PGresult *result_;
    int row_;
};

class PostgresConnection {
public:
    // Connects at once when connectNow, else on first use. Throws
    // StoreUnavailable when the server cannot be reached. statementTimeoutMs,
    // when not 0, is the server's statement_timeout for the connection, set
    // in its startup packet (no round trip of its own); writes lift it for
    // their transaction.
    PostgresConnection(std::string uri, bool connectNow, int statementTimeoutMs = 0);
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection &) = delete;
    PostgresConnection &operator=(const PostgresConnection &) = delete;

    // Runs fixed SQL text without parameters (schema, transaction control).
    void execute(const char *sql);
    // Runs a statement, prepared once per connection, with bound values.
    PostgresResult run(const std::string &sql, const std::vector<SqlValue> &params);
    // The same, handing the rows over one at a time as they arrive.
    void stream(const std::string &sql, const std::vector<SqlValue> &params,
                const std::function<void(const ResultRow &)> &onRow);

    // COPY ... FROM STDIN: start, send data, end (abort: discard it all).
    void beginCopy(const char *sql);
    void sendCopyData(std::string_view data);
    void endCopy(bool abort);

    // Asked while stream waits for rows and now and then between them;
    // true cancels the query and stream throws a ProtocolError. An empty
    // function removes the check.
    void setInterruptCheck(std::function<bool()> check)
    {
        interruptCheck_ = std::move(check);
    }

    // The first row of a query, its columns as text (empty: NULL), or no
    // row; a server that has not answered within timeoutMs loses this
    // connection (the next use connects again) and the call throws
    // StoreUnavailable. For watching servers that may hang.
    std::vector<std::optional<std::string>> firstRowWithin(const std::string &sql, int timeoutMs);

    bool inTransaction() const;
    const std::string &uri() const
    {
        return uri_;
    }

private:
    void connect();
    void ensureConnected();
    const std::string &prepared(const std::string &sql, size_t parameterCount);
    void sendPrepared(const std::string &sql, const std::vector<SqlValue> &params);
    [[noreturn]] void fail(PGresult *result, const char *what);
    void waitForResult();
    void checkInterrupt();
    void abandonQuery();
    bool drainWithin(std::chrono::milliseconds limit, bool keep = false);
    bool drainWithinKeeping(std::chrono::milliseconds limit);
    void drop();

    std::string uri_;
    PGconn *connection_ = nullptr;
    std::unordered_map<std::string, std::string> statements_; // SQL text, prepared name
    unsigned nextStatement_ = 0;
    std::function<bool()> interruptCheck_;
    int statementTimeoutMs_ = 0;
    std::vector<PGresult *> kept_; // results drainWithinKeeping collected
};

} // namespace rdfdbd
