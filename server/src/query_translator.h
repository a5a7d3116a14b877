// Translates a select command into one SQL query over the store's tables.
// Every term of the command becomes a bound parameter (a term id, a number
// or a text); the SQL text itself is built only from fixed pieces, so equal
// command shapes share one prepared statement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "sqlite_connection.h"

namespace rdfdbd {

struct SelectColumn {
    bool constant = false;
    Term term;          // constant columns: the term every row repeats
    int sqlColumn = 0;  // variable columns: first of the (kind, value) pair
};

struct TranslatedSelect {
    std::string sql;
    std::vector<SqlValue> params;
    std::vector<SelectColumn> columns;
};

using TermIdLookup = std::function<std::optional<int64_t>(const Term&)>;

// Throws ProtocolError: -8 when a selected or compared variable appears in
// no pattern, -2 when a numeric comparison names a term that is no number.
TranslatedSelect translateSelect(const SelectCommand& select, int64_t databaseId,
                                 const TermIdLookup& termId);

}  // namespace rdfdbd
