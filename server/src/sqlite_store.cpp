// SQLite layout and the store's reads and writes.
#include "sqlite_store.h"

#include "status.h"
#include "vocabulary.h"

namespace rdfdbd {
namespace {

// synchronous=FULL: a commit is on disk before the client hears "#0".
const char *const SCHEMA = R"SQL(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=FULL;
CREATE TABLE IF NOT EXISTS databases(
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL UNIQUE);
CREATE TABLE IF NOT EXISTS terms(
    id INTEGER PRIMARY KEY,
    kind INTEGER NOT NULL,
    value TEXT NOT NULL,
    datatype TEXT NOT NULL,
    num REAL,
    UNIQUE(kind, value, datatype));
CREATE TABLE IF NOT EXISTS triples(
    db INTEGER NOT NULL,
    s INTEGER NOT NULL,
    p INTEGER NOT NULL,
    o INTEGER NOT NULL,
    member INTEGER NOT NULL,
    PRIMARY KEY(db, s, p, o)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS triples_by_predicate_object ON triples(db, p, o);
CREATE INDEX IF NOT EXISTS triples_by_object ON triples(db, o);
)SQL";

const std::string FIND_TERM = "SELECT id FROM terms WHERE kind = ? AND value = ? AND datatype = ?";
const std::string ADD_TERM = "INSERT INTO terms(kind, value, datatype, num) VALUES (?, ?, ?, ?)";
const std::string ADD_TRIPLE = "INSERT OR IGNORE INTO triples(db, s, p, o, member) VALUES (?, ?, ?, ?, ?)";
const std::string REMOVE_TRIPLE = "DELETE FROM triples WHERE db = ? AND s = ? AND p = ? AND o = ?";

// Far more than the predicates that queries name again and again.
constexpr size_t MAX_COMMITTED_TERM_IDS = 4096;

void writeCacheKey(const Term &term, std::string &key)
{
    key.assign(1, static_cast<char>('0' + static_cast<int>(term.kind)));
    key += term.datatype;
    key += '\x01';
    key += term.text;
}

std::string cacheKey(const Term &term)
{
    std::string key;
    writeCacheKey(term, key);
    return key;
}

// Rolls back unless committed, so a failed change leaves nothing half-done.
class WriteTransaction {
public:
    explicit WriteTransaction(SqliteConnection &sql) : sql_(sql)
    {
        sql_.run("BEGIN IMMEDIATE");
    }
    ~WriteTransaction()
    {
        if (!committed_) {
            try {
                sql_.run("ROLLBACK");
            } catch (const ProtocolError &) {
            }
        }
    }
    void commit()
    {
        sql_.run("COMMIT");
        committed_ = true;
    }

private:
    SqliteConnection &sql_;
    bool committed_ = false;
};

// A result row read from the statement in place.
class SqliteRow : public ResultRow {
public:
    explicit SqliteRow(const SqlStatement &statement) : statement_(statement)
    {
    }
    bool columnIsNull(int column) const override
    {
        return statement_.columnIsNull(column);
    }
    int64_t columnInt(int column) const override
    {
        return statement_.columnInt(column);
    }
    std::string_view columnView(int column) const override
    {
        return statement_.columnView(column);
    }

private:
    const SqlStatement &statement_;
};

} // namespace

const char *const CONNECTION_TUNING = "PRAGMA cache_size=-65536; PRAGMA mmap_size=268435456;";

SqliteStore::SqliteStore(const std::string &path) : sql_(path)
{
    sql_.execute(CONNECTION_TUNING);
    sql_.execute(SCHEMA);
}

void SqliteStore::beginRead()
{
    sql_.run("BEGIN");
}

void SqliteStore::endRead()
{
    try {
        sql_.run("COMMIT");
    } catch (const ProtocolError &) {
    }
}

std::optional<int64_t> SqliteStore::databaseId(const std::string &name)
{
    SqlStatement find = sql_.prepare("SELECT id FROM databases WHERE name = ?");
    find.bind(1, name);
    if (!find.step())
        return std::nullopt;
    return find.columnInt(0);
}

bool SqliteStore::createDatabase(const std::string &name)
{
    WriteTransaction transaction(sql_);
    if (databaseId(name))
        return false;
    {
        SqlStatement add = sql_.prepare("INSERT INTO databases(name) VALUES (?)");
        add.bind(1, name);
        add.step();
    }
    transaction.commit();
    return true;
}

bool SqliteStore::dropDatabase(const std::string &name)
{
    WriteTransaction transaction(sql_);
    std::optional<int64_t> id = databaseId(name);
    if (!id)
        return false;
    {
        SqlStatement removeTriples = sql_.prepare("DELETE FROM triples WHERE db = ?");
        removeTriples.bind(1, *id);
        removeTriples.step();
    }
    {
        SqlStatement removeDatabase = sql_.prepare("DELETE FROM databases WHERE id = ?");
        removeDatabase.bind(1, *id);
        removeDatabase.step();
    }
    transaction.commit();
    return true;
}

std::optional<int64_t> SqliteStore::termId(const Term &term)
{
    if (inBulk_) {
        auto cached = bulkTermCache_.find(cacheKey(term));
        if (cached != bulkTermCache_.end())
            return cached->second;
    }
    SqlStatement find = sql_.prepare(FIND_TERM);
    find.bind(1, static_cast<int64_t>(term.kind));
    find.bind(2, term.text);
    find.bind(3, term.datatype);
    if (!find.step())
        return std::nullopt;
    return find.columnInt(0);
}

std::optional<int64_t> SqliteStore::committedTermId(const Term &term)
{
    // Written into a buffer kept for it: every select asks here.
    writeCacheKey(term, lookupKey_);
    auto known = committedTermIds_.find(lookupKey_);
    if (known != committedTermIds_.end())
        return known->second;
    std::optional<int64_t> id = termId(term);
    if (!id)
        return std::nullopt; // may be added at any moment
    if (committedTermIds_.size() >= MAX_COMMITTED_TERM_IDS)
        committedTermIds_.clear();
    committedTermIds_.emplace(lookupKey_, *id);
    return id;
}

int64_t SqliteStore::internTerm(const Term &term)
{
    if (std::optional<int64_t> id = termId(term))
        return *id;
    SqlStatement add = sql_.prepare(ADD_TERM);
    add.bind(1, static_cast<int64_t>(term.kind));
    add.bind(2, term.text);
    add.bind(3, term.datatype);
    if (std::optional<double> number = numericValue(term))
        add.bind(4, *number);
    add.step();
    const int64_t id = sql_.lastInsertId();
    if (inBulk_)
        bulkTermCache_.emplace(cacheKey(term), id);
    return id;
}

void SqliteStore::insertTriple(int64_t database, int64_t s, int64_t p, int64_t o, long member)
{
    SqlStatement add = sql_.prepare(ADD_TRIPLE);
    add.bind(1, database);
    add.bind(2, s);
    add.bind(3, p);
    add.bind(4, o);
    add.bind(5, static_cast<int64_t>(member));
    add.step();
}

void SqliteStore::applyChange(int64_t database, ChangeCommand::Kind kind,
                              const std::vector<Statement> &statements)
{
    WriteTransaction transaction(sql_);
    for (const Statement &statement : statements) {
        if (kind == ChangeCommand::Insert) {
            insertTriple(database, internTerm(statement.subject), internTerm(statement.predicate),
                         internTerm(statement.object),
                         vocabulary::containerMemberIndex(statement.predicate.text));
            continue;
        }
        std::optional<int64_t> s = termId(statement.subject);
        std::optional<int64_t> p = termId(statement.predicate);
        std::optional<int64_t> o = termId(statement.object);
        if (!s || !p || !o)
            continue;
        SqlStatement remove = sql_.prepare(REMOVE_TRIPLE);
        remove.bind(1, database);
        remove.bind(2, *s);
        remove.bind(3, *p);
        remove.bind(4, *o);
        remove.step();
    }
    transaction.commit();
}

void SqliteStore::query(const std::string &sql, const std::vector<SqlValue> &params,
                        const std::function<void(const ResultRow &)> &onRow)
{
    SqlStatement statement = sql_.prepare(sql);
    // The parameters outlive the statement's use here.
    for (size_t i = 0; i < params.size(); ++i)
        statement.bindInPlace(static_cast<int>(i + 1), params[i]);
    SqliteRow row(statement);
    while (statement.step())
        onRow(row);
}

void SqliteStore::beginBulk()
{
    sql_.execute("BEGIN IMMEDIATE");
    inBulk_ = true;
}

void SqliteStore::addBulk(int64_t database, const Term &subject, const Term &predicate, const Term &object)
{
    insertTriple(database, internTerm(subject), internTerm(predicate), internTerm(object),
                 vocabulary::containerMemberIndex(predicate.text));
}

void SqliteStore::commitBulk()
{
    inBulk_ = false;
    bulkTermCache_.clear();
    sql_.execute("COMMIT");
    // Fresh statistics, so the planner starts a join from the pattern with a
    // bound subject rather than scanning every statement of a predicate.
    sql_.execute("ANALYZE");
}

void SqliteStore::rollbackBulk()
{
    inBulk_ = false;
    bulkTermCache_.clear();
    sql_.execute("ROLLBACK");
}

} // namespace rdfdbd
