// SQLite connection and statement cache.
#include "sqlite_connection.h"

#include <stdexcept>

#include "status.h"

namespace rdfdbd {
namespace {

constexpr size_t MAX_CACHED_STATEMENTS = 128;
constexpr int BUSY_TIMEOUT_MS = 10000;
constexpr int CLAIM_TIMEOUT_MS = 500; // for the first lock on a file
constexpr int PROGRESS_STEPS = 1000;  // virtual machine steps between interrupt checks
// SQLite's own: POSIX locks, but held for the whole process from the first
// lock on, with the WAL index in the process's memory.
const char *const FILE_VFS = "unix-excl";

} // namespace

void configureSqlite()
{
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

SqlStatement::~SqlStatement()
{
    if (!statement_)
        return;
    if (owned_) {
        sqlite3_finalize(statement_);
        return;
    }
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void SqlStatement::bind(int index, const SqlValue &value)
{
    bindValue(index, value, SQLITE_TRANSIENT);
}

void SqlStatement::bindInPlace(int index, const SqlValue &value)
{
    bindValue(index, value, SQLITE_STATIC);
}

void SqlStatement::bindValue(int index, const SqlValue &value, sqlite3_destructor_type textLife)
{
    int rc = SQLITE_OK;
    if (const auto *i = std::get_if<int64_t>(&value))
        rc = sqlite3_bind_int64(statement_, index, *i);
    else if (const auto *d = std::get_if<double>(&value))
        rc = sqlite3_bind_double(statement_, index, *d);
    else {
        const std::string &s = std::get<std::string>(value);
        rc = sqlite3_bind_text(statement_, index, s.data(), static_cast<int>(s.size()), textLife);
    }
    if (rc != SQLITE_OK)
        throw ProtocolError(STATUS_DATA_ACCESS, "cannot bind a value");
}

bool SqlStatement::step()
{
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw ProtocolError(STATUS_DATA_ACCESS, "database access failed",
                        sqlite3_errmsg(sqlite3_db_handle(statement_)));
}

std::string_view SqlStatement::columnView(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement_, column));
    const int length = sqlite3_column_bytes(statement_, column);
    return text ? std::string_view(text, static_cast<size_t>(length)) : std::string_view();
}

SqliteConnection::SqliteConnection(const std::string &path)
{
    // URI names ("file:/name?vfs=memdb") let connections share one in-memory store.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI;
    const bool inMemory = path == ":memory:" || path.find("vfs=memdb") != std::string::npos;
    // A file store is this process's alone: the first connection locks out
    // every other process, and the connections of this one share the WAL
    // index in memory, so reads and writes take no file locks.
    const char *vfs = inMemory ? nullptr : FILE_VFS;
    if (sqlite3_open_v2(path.c_str(), &db_, flags, vfs) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open " + path + ": " + message);
    }
    if (!inMemory)
        claimFile(path);
    sqlite3_busy_timeout(db_, BUSY_TIMEOUT_MS);
    if (path.find("vfs=memdb") != std::string::npos) {
        // An in-memory store may grow as far as memory goes, not just to
        // memdb's default of 1 GiB.
        sqlite3_int64 sizeLimit = INT64_MAX;
        sqlite3_file_control(db_, "main", SQLITE_FCNTL_SIZE_LIMIT, &sizeLimit);
    }
}

// The first read takes the process's lock on the file; another process
// holding it is told apart from a damaged file, and soon: it would hold the
// file for as long as it runs.
void SqliteConnection::claimFile(const std::string &path)
{
    sqlite3_busy_timeout(db_, CLAIM_TIMEOUT_MS);
    const int rc = sqlite3_exec(db_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return;
    std::string message = rc == SQLITE_BUSY ? "in use by another process" : sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("cannot open " + path + ": " + message);
}

SqliteConnection::~SqliteConnection()
{
    for (auto &[sql, statement] : cache_)
        sqlite3_finalize(statement);
    sqlite3_close(db_);
}

void SqliteConnection::setInterruptCheck(std::function<bool()> check)
{
    interruptCheck_ = std::move(check);
    if (interruptCheck_)
        sqlite3_progress_handler(db_, PROGRESS_STEPS, &SqliteConnection::progress, this);
    else
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

int SqliteConnection::progress(void *self)
{
    return static_cast<SqliteConnection *>(self)->interruptCheck_() ? 1 : 0;
}

void SqliteConnection::execute(const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw ProtocolError(STATUS_DATA_ACCESS, "database access failed", message);
    }
}

SqlStatement SqliteConnection::prepare(const std::string &sql)
{
    auto found = cache_.find(sql);
    if (found != cache_.end())
        return SqlStatement(found->second, false);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK)
        throw ProtocolError(STATUS_SERVER, "cannot prepare a query", sqlite3_errmsg(db_));
    // Queries of unusual shapes beyond the cache's size are prepared each time.
    if (cache_.size() >= MAX_CACHED_STATEMENTS)
        return SqlStatement(statement, true);
    cache_.emplace(sql, statement);
    return SqlStatement(statement, false);
}

} // namespace rdfdbd
