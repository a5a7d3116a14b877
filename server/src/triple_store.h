// The statements of every database, held in SQLite: a dictionary of terms
// and a table of (database, subject, predicate, object) term ids.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "command.h"
#include "sqlite_connection.h"
#include "term.h"

namespace rdfdbd {

// Page cache (64 MiB) and memory-mapped reads of every store connection; the
// benchmark's direct SQLite connection uses the same.
extern const char *const CONNECTION_TUNING;

class TripleStore {
public:
    // Opens (and on first use lays out) the store at path, or ":memory:".
    explicit TripleStore(const std::string &path);

    // Holds one read snapshot over several reads (one lock round instead of
    // one per statement); ends it when destroyed.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(TripleStore &store);
        ~ReadSnapshot();
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    private:
        TripleStore &store_;
    };

    std::optional<int64_t> databaseId(const std::string &name);
    // false when the database already exists / does not exist.
    bool createDatabase(const std::string &name);
    bool dropDatabase(const std::string &name);

    // Applies every statement in one transaction, committed before it
    // returns. Inserting a present statement or deleting an absent one
    // changes nothing.
    void applyChange(int64_t database, ChangeCommand::Kind kind, const std::vector<Statement> &statements);

    std::optional<int64_t> termId(const Term &term);
    // termId for reads outside any write on this connection. Remembers the
    // ids it finds: a committed term keeps its id for good (terms are never
    // removed), so only a lookup inside a write, which may still roll back,
    // must not be remembered.
    std::optional<int64_t> committedTermId(const Term &term);

    // Asked now and then while a query runs; true stops it with a
    // ProtocolError. An empty function removes the check.
    void setInterruptCheck(std::function<bool()> check)
    {
        sql_.setInterruptCheck(std::move(check));
    }

    // Runs a query made by the query translator; onRow is called per row.
    void query(const std::string &sql, const std::vector<SqlValue> &params,
               const std::function<void(const SqlStatement &)> &onRow);

    // Bulk loading (start-up files, benchmark catalogues): many statements in
    // one transaction with a term cache. Nothing else may use the store
    // between beginBulk and commitBulk.
    int64_t ensureDatabase(const std::string &name);
    void beginBulk();
    void addBulk(int64_t database, const Term &subject, const Term &predicate, const Term &object);
    void commitBulk();
    void rollbackBulk();

    // The term a dictionary id stands for, read in place from a query's two
    // columns (kind, value) starting at `column`; valid until the next row.
    struct TermView {
        TermKind kind;
        std::string_view text;
    };
    static TermView termAtColumns(const SqlStatement &row, int column);

private:
    int64_t internTerm(const Term &term);
    void insertTriple(int64_t database, int64_t s, int64_t p, int64_t o, long member);

    SqliteConnection sql_;
    std::unordered_map<std::string, int64_t> bulkTermCache_;
    std::unordered_map<std::string, int64_t> committedTermIds_;
    bool inBulk_ = false;
};

} // namespace rdfdbd
