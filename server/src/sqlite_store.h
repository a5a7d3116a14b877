// The store in SQLite: a dictionary of terms and a table of (database,
// subject, predicate, object) term ids, in one file or in memory.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "sqlite_connection.h"
#include "triple_store.h"

namespace rdfdbd {

// Page cache (64 MiB) and memory-mapped reads of every store connection; the
// benchmark's direct SQLite connection uses the same.
extern const char *const CONNECTION_TUNING;

class SqliteStore : public TripleStore {
public:
    // Opens (and on first use lays out) the store at path, or ":memory:".
    explicit SqliteStore(const std::string &path);

    SqlDialect dialect() const override
    {
        return SqlDialect::SQLITE;
    }
    std::optional<int64_t> databaseId(const std::string &name) override;
    bool createDatabase(const std::string &name) override;
    bool dropDatabase(const std::string &name) override;
    void applyChange(int64_t database, ChangeCommand::Kind kind,
                     const std::vector<Statement> &statements) override;

    // Remembers the ids it finds: a committed term keeps its id for good
    // (terms are never removed, and one file has one writer at a time), so
    // only a lookup inside a write, which may still roll back, must not be
    // remembered.
    std::optional<int64_t> committedTermId(const Term &term) override;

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

protected:
    void beginRead() override;
    void endRead() override;

private:
    std::optional<int64_t> termId(const Term &term);
    int64_t internTerm(const Term &term);
    void insertTriple(int64_t database, int64_t s, int64_t p, int64_t o, long member);

    SqliteConnection sql_;
    std::unordered_map<std::string, int64_t> bulkTermCache_;
    std::unordered_map<std::string, int64_t> committedTermIds_;
    std::string lookupKey_; // the key of the last committedTermId
    bool inBulk_ = false;
};

} // namespace rdfdbd
