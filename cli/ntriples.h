// ntriples.h - statements as N-Triples lines and as terms of the server's
// commands. Text work only.
#ifndef VESMER_CLI_NTRIPLES_H
#define VESMER_CLI_NTRIPLES_H

#include <string>

namespace cli {

// A literal as the server reads it: in double quotes, with TAB, LF, CR, the
// double quote and the backslash escaped.
std::string quotedLiteral(const std::string &text);

// An N-Triples term: <uri>, _:label for a resource named "_:label" (a label
// N-Triples cannot hold becomes "_:x_" and its bytes in hex),
// "escaped literal", or "N"^^<xsd:integer> for an integer.
std::string ntriplesResource(const std::string &uri);
std::string ntriplesLiteral(const std::string &text);
std::string ntriplesInteger(long long value);

// A term of an insert command. False for a resource name that cannot be
// sent (a space, a control byte, < > " { } | \ ^ `).
bool commandResource(const std::string &uri, std::string &term);
// A literal with an optional datatype (full URI) or language tag; an
// xsd:integer whose text is a whole number within 32 bits becomes a number.
std::string commandLiteral(const std::string &text, const std::string &datatype, const std::string &language);

} // namespace cli

#endif
