// Whether a statement can be stored so that every select can hand it back:
// the server's reply lines hold at most 2047 bytes before their LF, so a
// statement whose terms make a wider row would be stored and never read.
// vesmer checks each statement of a file before it sends any, and rdfdbd
// checks every insert and every loaded file with the same rule.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rdf {

constexpr size_t MAX_REPLY_LINE_BYTES = 2047;

// A term as a reply carries it: a resource (blank nodes are resources named
// "_:label"), a literal's characters, or an integer's decimal digits.
enum class WireKind {
    Resource,
    Literal,
    Integer
};

struct WireTerm {
    WireKind kind;
    std::string_view text;
};

// The bytes of the term's field on a reply line, its TAB not counted:
// "<uri>", a double-quoted literal with TAB, LF, CR, '"' and '\' escaped, or
// the digits of an integer within 32 bits; an integer beyond them is sent
// as a literal of its digits.
size_t replyFieldBytes(const WireTerm &term);

// Whether an integer's digits fit the 32-bit values of the protocol's
// clients; beyond them the server sends the digits as a literal.
bool fitsInt32(std::string_view digits);

// Empty when the statement may be stored; otherwise why not, for a message.
// Refused: a NUL byte in any term; a resource that cannot be written
// between "<" and ">" (empty, a space or control byte, < > " { } | \ ^ `);
// and a statement whose widest reply row is longer than
// MAX_REPLY_LINE_BYTES. That row is the one a select of subject, property
// and value with the value's type makes (the listing of a resource): the
// three fields and a type column, the type counted as wide as the widest
// resource of the statement, each field with its TAB.
std::string statementRefusal(const WireTerm &subject, const WireTerm &property, const WireTerm &value);

} // namespace rdf
