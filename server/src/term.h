// The terms that commands name and the store holds: resources, literals,
// integers, and (in queries only) variables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rdfdbd {

// Numbering is also the "kind" column of the store's term table.
enum class TermKind : int {
    Resource = 1,
    Literal = 2,
    Integer = 3,
    Variable = 4
};

struct Term {
    TermKind kind = TermKind::Resource;
    // Resource: the URI, prefixes already expanded. Literal: the characters
    // with escapes undone. Integer: canonical decimal. Variable: the name.
    std::string text;
    // Literal only: a datatype URI, or "@" + language tag, or empty.
    std::string datatype;

    static Term resource(std::string uri)
    {
        return {TermKind::Resource, std::move(uri), {}};
    }
    static Term literal(std::string text, std::string datatype = {})
    {
        return {TermKind::Literal, std::move(text), std::move(datatype)};
    }
    static Term integer(int64_t value)
    {
        return {TermKind::Integer, std::to_string(value), {}};
    }
    static Term variable(std::string name)
    {
        return {TermKind::Variable, std::move(name), {}};
    }

    bool isVariable() const
    {
        return kind == TermKind::Variable;
    }
    bool operator==(const Term &other) const
    {
        return kind == other.kind && text == other.text && datatype == other.datatype;
    }
};

// Parses a whole decimal integer ("+7", "-12", "007"); nullopt when the text
// is not one or does not fit 64 bits.
std::optional<int64_t> parseInteger(const std::string &text);

// The value a numeric comparison sees: integers, and literals whose whole text
// is a decimal number. nullopt for everything else.
std::optional<double> numericValue(const Term &term);

// Turns a literal typed xsd:integer into an Integer term (throws a -3
// ProtocolError when its text is no integer) and drops an xsd:string type,
// which a plain literal has anyway. Other terms pass unchanged.
Term normaliseTypedInteger(Term term);

// Empty when the statement may be stored and handed back by every select;
// otherwise why not: rdf::statementRefusal, the rule vesmer's import checks
// too, over the terms as a reply carries them.
std::string storageRefusal(const Term &subject, const Term &predicate, const Term &object);

} // namespace rdfdbd
