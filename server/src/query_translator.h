// Translates a select command into one SQL query over the store's tables.
// Every term of the command becomes bound parameters (its kind and texts, a
// known predicate's id, or a number), and so does the database name; the
// SQL text itself is built only from fixed pieces, so equal command shapes
// share one prepared statement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "sql_dialect.h"

namespace rdfdbd {

struct SelectColumn {
    bool constant = false;
    Term term;         // constant columns: the term every row repeats
    int sqlColumn = 0; // variable columns: first of the (kind, value) pair
};

struct TranslatedSelect {
    std::string sql;
    std::vector<SqlValue> params;
    std::vector<SelectColumn> columns;
    // A leading optional pattern yields a row even when the database is
    // missing, so its absence must be checked before running the query;
    // otherwise a query without rows is the only one that needs the check.
    bool rowsWithoutDatabase = false;
};

// The id of a constant term in the store, nullopt when no statement uses it
// (the query then finds it, or not, by itself).
using TermIdLookup = std::function<std::optional<int64_t>(const Term &)>;

// Throws ProtocolError: -8 when a selected or compared variable appears in
// no pattern, -2 when a numeric comparison names a term that is no number.
// predicateId is asked for the constant predicates only.
// The SQL is written in the given dialect.
TranslatedSelect translateSelect(const SelectCommand &select, const TermIdLookup &predicateId,
                                 SqlDialect dialect = SqlDialect::SQLITE);

} // namespace rdfdbd
