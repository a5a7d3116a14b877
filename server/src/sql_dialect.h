// The SQL dialects the query translator writes, and the values it binds.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace rdfdbd {

enum class SqlDialect {
    SQLITE,     // ? placeholders
    POSTGRESQL, // $1, $2, ... placeholders, typed where the context is not
};

using SqlValue = std::variant<int64_t, double, std::string>;

} // namespace rdfdbd
