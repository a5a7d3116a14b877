// Translates a select command into one SQL query over the store's tables.
// Every term of the command becomes bound parameters (its text and datatype,
// a known predicate's id, or a number), and so does the database name; the
// SQL text itself is built from fixed pieces and from what makes the shape
// of the command (a term's kind, whether it has a datatype), so equal
// command shapes share one prepared statement.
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
    bool constant = false; // every row repeats the command's term
    int sqlColumn = 0;     // variable columns: first of the (kind, value) pair
};

// Where one parameter's value comes from, so that a command of the same
// shape fills the same SQL with its own values. Terms are numbered through
// the command: the patterns' subject, predicate and object (3 per pattern),
// then the conditions' left and right operands (2 per condition).
struct ParamSlot {
    enum Source : uint8_t {
        DATABASE,
        PREDICATE_ID,   // the store knows the predicate's id
        PREDICATE_TEXT, // the store does not know it: its text
        TERM_TEXT,
        TERM_DATATYPE, // bound only when the term has one
        NUMBER,        // the term's numeric value
    } source;
    uint32_t term = 0;
};

struct TranslatedSelect {
    std::string sql;
    std::vector<SqlValue> params;
    std::vector<ParamSlot> slots; // one per parameter, in the same order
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

// The term a slot names.
const Term &slotTerm(const SelectCommand &select, uint32_t term);

// Fills params with select's values for the slots of a translation of a
// command of the same shape. false when the store's knowledge of a predicate
// has changed since (the SQL would differ); throws as translateSelect does
// for a numeric comparison with a term that is no number.
bool fillParams(const std::vector<ParamSlot> &slots, const SelectCommand &select,
                const TermIdLookup &predicateId, std::vector<SqlValue> &params);

} // namespace rdfdbd
