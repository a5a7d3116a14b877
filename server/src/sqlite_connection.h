// A thin owner of one SQLite connection and its prepared statements. Every
// value reaches SQLite through a bound parameter.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "sql_dialect.h"

namespace rdfdbd {

// A prepared statement borrowed from the connection's cache; it is reset and
// its bindings cleared when the borrow ends.
class SqlStatement {
public:
    // owned: finalize instead of returning it to the cache.
    SqlStatement(sqlite3_stmt *statement, bool owned) : statement_(statement), owned_(owned)
    {
    }
    SqlStatement(SqlStatement &&other) noexcept : statement_(other.statement_), owned_(other.owned_)
    {
        other.statement_ = nullptr;
    }
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;
    ~SqlStatement();

    void bind(int index, const SqlValue &value);
    // bind without a copy of a text: the value must stay alive and unchanged
    // until the borrow ends.
    void bindInPlace(int index, const SqlValue &value);
    // true while there is a row; throws ProtocolError(-6) on a failure.
    bool step();
    int64_t columnInt(int column) const
    {
        return sqlite3_column_int64(statement_, column);
    }
    bool columnIsNull(int column) const
    {
        return sqlite3_column_type(statement_, column) == SQLITE_NULL;
    }
    // The column's text in place, valid until the next step or the end of
    // the borrow.
    std::string_view columnView(int column) const;

private:
    void bindValue(int index, const SqlValue &value, sqlite3_destructor_type textLife);

    sqlite3_stmt *statement_;
    bool owned_;
};

// Call before the first connection opens. SQLite then keeps no statistics
// of its memory, which this server never reads, and its allocations take no
// lock shared by every thread.
void configureSqlite();

class SqliteConnection {
public:
    // path may be ":memory:". A file is this process's alone while any of its
    // connections is open. Throws std::runtime_error when it cannot open,
    // among others when another process has the file open.
    explicit SqliteConnection(const std::string &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs fixed SQL text without parameters (schema, pragmas, transactions).
    void execute(const char *sql);
    // Runs one fixed statement without parameters through the statement
    // cache (transaction control on every command).
    void run(const std::string &sql)
    {
        SqlStatement statement = prepare(sql);
        statement.step();
    }
    // A cached prepared statement for this SQL text.
    SqlStatement prepare(const std::string &sql);
    int64_t lastInsertId() const
    {
        return sqlite3_last_insert_rowid(db_);
    }
    // Asked every few thousand steps of a running statement; true stops it
    // (step then throws). An empty function removes the check.
    void setInterruptCheck(std::function<bool()> check);

private:
    void claimFile(const std::string &path);
    static int progress(void *self);

    sqlite3 *db_ = nullptr;
    std::function<bool()> interruptCheck_;
    std::unordered_map<std::string, sqlite3_stmt *> cache_;
};

} // namespace rdfdbd
