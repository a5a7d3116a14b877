// The parsed form of every command the server understands.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "term.h"

namespace rdfdbd {

struct TriplePattern {
    Term subject, predicate, object;
    bool optional = false; // written as "?( s p o )": a left join
};

enum class Comparison {
    TermEqual,
    TermNotEqual, // eq, ne
    NumEqual,
    NumNotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual, // == != < > <= >=
    Contains,
    NotContains, // ~~ !~
};

struct Condition {
    Term left;
    Comparison comparison;
    Term right;
};

struct LoginCommand {
    std::string user, password;
};

struct SelectCommand {
    std::vector<Term> columns; // variables or constant terms, in select order
    std::string database;
    std::vector<TriplePattern> patterns;
    std::vector<Condition> conditions;
};

struct Statement {
    Term subject, predicate, object;
};

struct ChangeCommand {
    enum Kind {
        Insert,
        Delete
    } kind;
    std::string database;
    std::vector<Statement> statements;
};

struct DatabaseCommand {
    enum Kind {
        Create,
        Drop
    } kind;
    std::string name;
};

struct StatsCommand {};

using Command = std::variant<LoginCommand, SelectCommand, ChangeCommand, DatabaseCommand, StatsCommand>;

} // namespace rdfdbd
