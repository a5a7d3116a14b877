// import_terms.cpp - reader statements as insert terms.
#include "import_terms.h"

#include <cerrno>
#include <cstdlib>

#include "ntriples.h"
#include "rdf/reply_row.h"

namespace cli {

namespace {

const char XSD_INTEGER[] = "http://www.w3.org/2001/XMLSchema#integer";

// The term as the server will hold it and write it in a reply: an
// xsd:integer literal with a whole number within 64 bits becomes an integer
// of canonical digits there.
struct WireText {
    rdf::WireKind kind;
    std::string text;
};

WireText wireTextOf(const rdf::Node &node)
{
    switch (node.kind) {
    case rdf::NodeKind::Iri:
        return {rdf::WireKind::Resource, node.text};
    case rdf::NodeKind::Blank:
        return {rdf::WireKind::Resource, "_:" + node.text};
    case rdf::NodeKind::Literal:
        break;
    }
    if (node.datatype == XSD_INTEGER && !node.text.empty()) {
        errno = 0;
        char *end = nullptr;
        long long value = std::strtoll(node.text.c_str(), &end, 10);
        if (errno == 0 && *end == '\0' && node.text.find_first_of(" \t\n\r") == std::string::npos)
            return {rdf::WireKind::Integer, std::to_string(value)};
    }
    return {rdf::WireKind::Literal, node.text};
}

bool commandTermOf(const rdf::Node &node, std::string &term)
{
    switch (node.kind) {
    case rdf::NodeKind::Iri:
        return commandResource(node.text, term);
    case rdf::NodeKind::Blank:
        return commandResource("_:" + node.text, term);
    case rdf::NodeKind::Literal:
        break;
    }
    std::string datatype;
    if (!node.datatype.empty() && !commandResource(node.datatype, datatype))
        return false;
    term = commandLiteral(node.text, node.datatype, node.language);
    return true;
}

} // namespace

bool importStatementOf(const rdf::Statement &statement, ImportStatement &out, std::string &error)
{
    const std::string line = "line " + std::to_string(statement.line) + ": ";
    const WireText subject = wireTextOf(statement.subject);
    const WireText property = wireTextOf(statement.predicate);
    const WireText value = wireTextOf(statement.object);
    const std::string refusal = rdf::statementRefusal(
        {subject.kind, subject.text}, {property.kind, property.text}, {value.kind, value.text});
    if (!refusal.empty()) {
        error = line + refusal;
        return false;
    }
    if (!commandTermOf(statement.subject, out.subject) || !commandTermOf(statement.predicate, out.property) ||
        !commandTermOf(statement.object, out.object)) {
        error = line + "a term that cannot be sent to the server";
        return false;
    }
    out.line = statement.line;
    out.hasBlankNode =
        statement.subject.kind == rdf::NodeKind::Blank || statement.object.kind == rdf::NodeKind::Blank;
    return true;
}

} // namespace cli
