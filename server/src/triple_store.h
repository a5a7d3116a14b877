// The statements of every database, as the commands see them: one interface
// with a store on SQLite (a file, or memory) and one on PostgreSQL. A store
// object is one connection; the store pool holds several.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "select_cache.h"
#include "sql_dialect.h"
#include "term.h"

namespace rdfdbd {

// One row of a query's result, read in place; valid during the row callback.
class ResultRow {
public:
    virtual ~ResultRow() = default;
    virtual bool columnIsNull(int column) const = 0;
    virtual int64_t columnInt(int column) const = 0;
    virtual std::string_view columnView(int column) const = 0;
};

// The store's connection is gone (the database server went away or
// restarted). The command fails with a status line; the next one connects
// again.
class StoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TripleStore {
public:
    virtual ~TripleStore() = default;

    // Holds one read snapshot over several reads; ends it when destroyed.
    class ReadSnapshot {
    public:
        explicit ReadSnapshot(TripleStore &store) : store_(store)
        {
            store_.beginRead();
        }
        ~ReadSnapshot()
        {
            store_.endRead();
        }
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    private:
        TripleStore &store_;
    };

    // The SQL the query translator must write for this store.
    virtual SqlDialect dialect() const = 0;

    virtual std::optional<int64_t> databaseId(const std::string &name) = 0;
    // false when the database already exists / does not exist.
    virtual bool createDatabase(const std::string &name) = 0;
    virtual bool dropDatabase(const std::string &name) = 0;

    // Applies every statement in one transaction, committed before it
    // returns. Inserting a present statement or deleting an absent one
    // changes nothing.
    virtual void applyChange(int64_t database, ChangeCommand::Kind kind,
                             const std::vector<Statement> &statements) = 0;

    // The id of a term for a query, when the store knows it without asking
    // the database; nullopt lets the query find the term itself.
    virtual std::optional<int64_t> committedTermId(const Term &term) = 0;

    // Where this connection's last commit stands in the store's history, so
    // that a read elsewhere can wait until it is visible there; 0 when the
    // store has one copy only.
    virtual uint64_t lastCommitPosition()
    {
        return 0;
    }

    // Asked now and then while a query runs; true stops it with a
    // ProtocolError. An empty function removes the check.
    virtual void setInterruptCheck(std::function<bool()> check) = 0;

    // This connection's translations of selects, by the command's shape; the
    // SQL texts suit this store's dialect and its knowledge of predicates.
    SelectCache &selectCache()
    {
        return selectCache_;
    }

    // Runs a query made by the query translator; onRow is called per row.
    virtual void query(const std::string &sql, const std::vector<SqlValue> &params,
                       const std::function<void(const ResultRow &)> &onRow) = 0;

    // The id of database `name`, made first when it does not exist; -1 when
    // it still cannot be found.
    int64_t ensureDatabase(const std::string &name)
    {
        createDatabase(name);
        return databaseId(name).value_or(-1);
    }

    // Bulk loading (start-up files, benchmark catalogues): many statements in
    // one transaction. Nothing else may use the store between beginBulk and
    // commitBulk.
    virtual void beginBulk() = 0;
    virtual void addBulk(int64_t database, const Term &subject, const Term &predicate,
                         const Term &object) = 0;
    virtual void commitBulk() = 0;
    virtual void rollbackBulk() = 0;

    // The term a dictionary id stands for, read in place from a query's two
    // columns (kind, value) starting at `column`; valid until the next row.
    struct TermView {
        TermKind kind;
        std::string_view text;
    };
    static TermView termAtColumns(const ResultRow &row, int column)
    {
        return {static_cast<TermKind>(row.columnInt(column)), row.columnView(column + 1)};
    }

protected:
    virtual void beginRead() = 0;
    virtual void endRead() = 0;

private:
    SelectCache selectCache_;
};

} // namespace rdfdbd
