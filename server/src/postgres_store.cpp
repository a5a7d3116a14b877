// PostgreSQL layout and the store's reads and writes.
#include "postgres_store.h"

#include <cstdio>

#include "status.h"
#include "vocabulary.h"

namespace rdfdbd {
namespace {

// Terms: a btree entry holds at most about 2.7 kB, so uniqueness is kept on
// digests of the texts, and lookups by value use a hash index, which takes
// texts of any length. Triples: the SQLite store's key and indexes; a
// database's statements go with it.
const char *const SCHEMA = R"SQL(
CREATE TABLE rdfdbd_schema(version integer NOT NULL);
CREATE TABLE databases(
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name text NOT NULL UNIQUE);
CREATE TABLE terms(
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    kind integer NOT NULL,
    value text NOT NULL,
    datatype text NOT NULL,
    num double precision);
CREATE UNIQUE INDEX terms_unique ON terms(kind, md5(datatype), md5(value));
CREATE INDEX terms_by_value ON terms USING hash(value);
CREATE TABLE triples(
    db bigint NOT NULL REFERENCES databases(id) ON DELETE CASCADE,
    s bigint NOT NULL,
    p bigint NOT NULL,
    o bigint NOT NULL,
    member bigint NOT NULL,
    PRIMARY KEY(db, s, p, o));
CREATE INDEX triples_by_predicate_object ON triples(db, p, o);
CREATE INDEX triples_by_object ON triples(db, o);
)SQL";

// Serialises the first start of several front ends on an empty database.
const char *const LOCK_SCHEMA = "SELECT pg_advisory_xact_lock(7340033)";

const std::string FIND_TERM = "SELECT id FROM terms WHERE kind = $1 AND value = $2 AND datatype = $3";
const std::string ADD_TERM = "INSERT INTO terms(kind, value, datatype, num) VALUES ($1, $2, $3, $4) "
                             "ON CONFLICT DO NOTHING RETURNING id";
const std::string ADD_TERM_WITHOUT_NUMBER = "INSERT INTO terms(kind, value, datatype) VALUES ($1, $2, $3) "
                                            "ON CONFLICT DO NOTHING RETURNING id";
const std::string ADD_TRIPLE = "INSERT INTO triples(db, s, p, o, member) VALUES ($1, $2, $3, $4, $5) "
                               "ON CONFLICT DO NOTHING";
const std::string REMOVE_TRIPLE =
    "DELETE FROM triples WHERE db = $1"
    " AND s = (SELECT id FROM terms WHERE kind = $2 AND value = $3 AND datatype = $4)"
    " AND p = (SELECT id FROM terms WHERE kind = $5 AND value = $6 AND datatype = $7)"
    " AND o = (SELECT id FROM terms WHERE kind = $8 AND value = $9 AND datatype = $10)";

// The select time limit is the connection's statement_timeout; a write,
// however long, is not cut short by it (in the same round trip).
const char *const BEGIN_WRITE = "BEGIN; SET LOCAL statement_timeout = 0";

// Bulk loads go through COPY into a staging table, then two set statements.
const char *const BULK_STAGING = "CREATE TEMP TABLE bulk_statements("
                                 "db bigint, sk integer, sv text, sd text, sn double precision,"
                                 " pk integer, pv text, pd text, pn double precision,"
                                 " ok integer, ov text, od text, onum double precision,"
                                 " member bigint) ON COMMIT DROP";
const char *const BULK_COPY = "COPY bulk_statements FROM STDIN";
const char *const BULK_TERMS = R"SQL(
INSERT INTO terms(kind, value, datatype, num)
SELECT kind, value, datatype, min(num) FROM (
    SELECT sk, sv, sd, sn FROM bulk_statements
    UNION ALL SELECT pk, pv, pd, pn FROM bulk_statements
    UNION ALL SELECT ok, ov, od, onum FROM bulk_statements) AS used(kind, value, datatype, num)
GROUP BY kind, value, datatype
ON CONFLICT DO NOTHING)SQL";
const char *const BULK_TRIPLES = R"SQL(
INSERT INTO triples(db, s, p, o, member)
SELECT b.db, s.id, p.id, o.id, b.member FROM bulk_statements AS b
JOIN terms AS s ON s.kind = b.sk AND s.value = b.sv AND s.datatype = b.sd
JOIN terms AS p ON p.kind = b.pk AND p.value = b.pv AND p.datatype = b.pd
JOIN terms AS o ON o.kind = b.ok AND o.value = b.ov AND o.datatype = b.od
ON CONFLICT DO NOTHING)SQL";

constexpr size_t BULK_SEND_BYTES = 1 << 20;
// Two writers that take the same new terms in another order may deadlock;
// PostgreSQL ends one, which then runs again.
constexpr int CHANGE_ATTEMPTS = 4;

bool isRetryable(const PostgresError &error)
{
    return error.sqlState() == "40P01" || error.sqlState() == "40001";
}

// Rolls back unless committed, so a failed change leaves nothing half-done.
class WriteTransaction {
public:
    explicit WriteTransaction(PostgresConnection &sql) : sql_(sql)
    {
        sql_.execute(BEGIN_WRITE);
    }
    ~WriteTransaction()
    {
        if (!committed_ && sql_.inTransaction()) {
            try {
                sql_.execute("ROLLBACK");
            } catch (const std::exception &) {
            }
        }
    }
    void commit()
    {
        sql_.execute("COMMIT");
        committed_ = true;
    }

private:
    PostgresConnection &sql_;
    bool committed_ = false;
};

void appendCopyText(std::string &out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}

void appendCopyTerm(std::string &out, const Term &term)
{
    out += std::to_string(static_cast<int>(term.kind));
    out += '\t';
    appendCopyText(out, term.text);
    out += '\t';
    appendCopyText(out, term.datatype);
    out += '\t';
    if (std::optional<double> number = numericValue(term)) {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", *number);
        out += text;
    } else {
        out += "\\N";
    }
}

void appendTermKey(std::vector<SqlValue> &values, const Term &term)
{
    values.emplace_back(static_cast<int64_t>(term.kind));
    values.emplace_back(term.text);
    values.emplace_back(term.datatype);
}

std::vector<SqlValue> termKey(const Term &term)
{
    std::vector<SqlValue> values;
    values.reserve(4);
    appendTermKey(values, term);
    return values;
}

} // namespace

uint64_t currentWalPosition(PostgresConnection &connection)
{
    PostgresResult position = connection.run("SELECT pg_current_wal_lsn()::text", {});
    return position.rows() == 1 ? parseWalPosition(position.columnView(0)) : 0;
}

uint64_t parseWalPosition(std::string_view text)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size())
        return 0;
    uint64_t high = 0;
    uint64_t low = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == slash)
            continue;
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return 0;
        uint64_t &part = i < slash ? high : low;
        if (part > 0xFFFFFFFu)
            return 0;
        part = part * 16 + static_cast<uint64_t>(digit);
    }
    return high << 32 | low;
}

std::string encodingWarning(const std::string &encoding)
{
    if (encoding == "SQL_ASCII")
        return "";
    return "the PostgreSQL database is encoded " + encoding +
           ", which refuses terms whose bytes are not valid in it (a title in Latin-1, say) with "
           "PostgreSQL's own error; rdfdbd keeps every term byte for byte only in SQL_ASCII: make the "
           "database with createdb --encoding=SQL_ASCII --locale=C --template=template0 and move the "
           "statements over with rdfdbd dump and restore (docs/DEPLOY.md)";
}

std::string postgresEncodingWarning(const std::string &uri)
{
    PostgresConnection connection(uri, true);
    PostgresResult encoding = connection.run("SHOW server_encoding", {});
    return encoding.rows() == 1 ? encodingWarning(std::string(encoding.columnView(0))) : "";
}

PostgresStore::PostgresStore(const std::string &uri, Role role, bool trackCommits, int statementTimeoutMs)
    : sql_(uri, role == Role::PRIMARY, statementTimeoutMs), trackCommits_(trackCommits)
{
    if (role == Role::PRIMARY)
        layOutSchema();
}

void PostgresStore::layOutSchema()
{
    WriteTransaction transaction(sql_);
    sql_.execute(LOCK_SCHEMA);
    PostgresResult found = sql_.run("SELECT to_regclass('rdfdbd_schema') IS NOT NULL", {});
    if (found.columnView(0) == "t") {
        checkSchemaVersion(sql_);
        return;
    }
    try {
        sql_.execute(SCHEMA);
    } catch (const PostgresError &error) {
        throw std::runtime_error("cannot lay out the rdfdbd tables (does the database hold other tables "
                                 "of these names?): " +
                                 std::string(error.what()));
    }
    sql_.run("INSERT INTO rdfdbd_schema(version) VALUES ($1)",
             {static_cast<int64_t>(POSTGRES_SCHEMA_VERSION)});
    transaction.commit();
}

void PostgresStore::checkSchemaVersion(PostgresConnection &connection)
{
    PostgresResult found = connection.run("SELECT to_regclass('rdfdbd_schema') IS NOT NULL", {});
    if (found.columnView(0) != "t")
        throw std::runtime_error("the PostgreSQL database holds no rdfdbd tables");
    PostgresResult version = connection.run("SELECT max(version) FROM rdfdbd_schema", {});
    if (version.rows() != 1 || version.columnIsNull(0) || version.columnInt(0) != POSTGRES_SCHEMA_VERSION)
        throw std::runtime_error(
            "the PostgreSQL database has rdfdbd schema version " +
            std::string(version.rows() == 1 && !version.columnIsNull(0) ? version.columnView(0) : "(none)") +
            "; this rdfdbd reads and writes version " + std::to_string(POSTGRES_SCHEMA_VERSION));
}

void PostgresStore::beginRead()
{
    sql_.execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
}

void PostgresStore::endRead()
{
    try {
        if (sql_.inTransaction())
            sql_.execute("COMMIT");
    } catch (const std::exception &) {
    }
}

std::optional<int64_t> PostgresStore::databaseId(const std::string &name)
{
    PostgresResult found = sql_.run("SELECT id FROM databases WHERE name = $1", {name});
    if (found.rows() == 0)
        return std::nullopt;
    return found.columnInt(0);
}

bool PostgresStore::createDatabase(const std::string &name)
{
    PostgresResult added =
        sql_.run("INSERT INTO databases(name) VALUES ($1) ON CONFLICT DO NOTHING RETURNING id", {name});
    committedSince_ = true;
    return added.rows() == 1;
}

bool PostgresStore::dropDatabase(const std::string &name)
{
    PostgresResult removed = sql_.run("DELETE FROM databases WHERE name = $1 RETURNING id", {name});
    committedSince_ = true;
    return removed.rows() == 1;
}

int64_t PostgresStore::internTerm(const Term &term)
{
    const std::vector<SqlValue> key = termKey(term);
    PostgresResult found = sql_.run(FIND_TERM, key);
    if (found.rows() == 1)
        return found.columnInt(0);
    std::vector<SqlValue> values = key;
    std::optional<double> number = numericValue(term);
    if (number)
        values.emplace_back(*number);
    PostgresResult added = sql_.run(number ? ADD_TERM : ADD_TERM_WITHOUT_NUMBER, values);
    if (added.rows() == 1)
        return added.columnInt(0);
    // Another writer added it since the lookup; its commit is visible now.
    PostgresResult again = sql_.run(FIND_TERM, key);
    if (again.rows() != 1)
        throw std::runtime_error("a term vanished while it was added");
    return again.columnInt(0);
}

void PostgresStore::applyOnce(int64_t database, ChangeCommand::Kind kind,
                              const std::vector<Statement> &statements)
{
    WriteTransaction transaction(sql_);
    for (const Statement &statement : statements) {
        if (kind == ChangeCommand::Insert) {
            const int64_t s = internTerm(statement.subject);
            const int64_t p = internTerm(statement.predicate);
            const int64_t o = internTerm(statement.object);
            sql_.run(ADD_TRIPLE,
                     {database, s, p, o,
                      static_cast<int64_t>(vocabulary::containerMemberIndex(statement.predicate.text))});
            continue;
        }
        std::vector<SqlValue> values;
        values.reserve(10);
        values.emplace_back(database);
        for (const Term *term : {&statement.subject, &statement.predicate, &statement.object})
            appendTermKey(values, *term);
        sql_.run(REMOVE_TRIPLE, values);
    }
    transaction.commit();
    committedSince_ = true;
}

void PostgresStore::applyChange(int64_t database, ChangeCommand::Kind kind,
                                const std::vector<Statement> &statements)
{
    for (int attempt = 1;; ++attempt) {
        try {
            applyOnce(database, kind, statements);
            return;
        } catch (const PostgresError &error) {
            // The database was dropped by another connection meanwhile.
            if (error.sqlState() == "23503")
                throw ProtocolError(STATUS_NO_DATABASE, "no such database", "dropped during the change");
            if (!isRetryable(error) || attempt == CHANGE_ATTEMPTS)
                throw;
        }
    }
}

std::optional<int64_t> PostgresStore::committedTermId(const Term &)
{
    return std::nullopt;
}

uint64_t PostgresStore::lastCommitPosition()
{
    if (!trackCommits_ || !committedSince_)
        return 0;
    committedSince_ = false;
    return currentWalPosition(sql_);
}

void PostgresStore::query(const std::string &sql, const std::vector<SqlValue> &params,
                          const std::function<void(const ResultRow &)> &onRow)
{
    sql_.stream(sql, params, onRow);
}

void PostgresStore::beginBulk()
{
    sql_.execute(BEGIN_WRITE);
    try {
        sql_.execute(BULK_STAGING);
        sql_.beginCopy(BULK_COPY);
    } catch (...) {
        if (sql_.inTransaction())
            sql_.execute("ROLLBACK");
        throw;
    }
    inBulk_ = true;
    bulkBuffer_.clear();
}

void PostgresStore::addBulk(int64_t database, const Term &subject, const Term &predicate, const Term &object)
{
    bulkBuffer_ += std::to_string(database);
    for (const Term *term : {&subject, &predicate, &object}) {
        bulkBuffer_ += '\t';
        appendCopyTerm(bulkBuffer_, *term);
    }
    bulkBuffer_ += '\t';
    bulkBuffer_ += std::to_string(vocabulary::containerMemberIndex(predicate.text));
    bulkBuffer_ += '\n';
    if (bulkBuffer_.size() >= BULK_SEND_BYTES)
        flushBulk();
}

void PostgresStore::flushBulk()
{
    if (!bulkBuffer_.empty())
        sql_.sendCopyData(bulkBuffer_);
    bulkBuffer_.clear();
}

void PostgresStore::commitBulk()
{
    try {
        flushBulk();
        inBulk_ = false;
        sql_.endCopy(false);
        sql_.execute(BULK_TERMS);
        sql_.execute(BULK_TRIPLES);
        sql_.execute("COMMIT");
    } catch (...) {
        rollbackBulk(); // nothing of the load stays
        throw;
    }
    // Fresh statistics, so the planner starts a join from the pattern with a
    // bound subject rather than scanning every statement of a predicate.
    sql_.execute("ANALYZE databases, terms, triples");
}

void PostgresStore::rollbackBulk()
{
    bulkBuffer_.clear();
    if (inBulk_) {
        inBulk_ = false;
        try {
            sql_.endCopy(true);
        } catch (const std::exception &) {
        }
    }
    if (sql_.inTransaction())
        sql_.execute("ROLLBACK");
}

} // namespace rdfdbd
