// N-Triples escaping.
#include "ntriples_writer.h"

namespace rdf {
namespace {

// Turns nodes and statements into N-Triples or N-Quads text. writeStatement() joins the results of
// writeNode(), which picks an appending helper by the node's kind; a literal's datatype goes
// through the same IRI escaping as a term of its own. The helpers add to the end of the string
// they are given and share no other state.
const char HEX_DIGITS[] = "0123456789ABCDEF";

void appendHexEscape(unsigned char byte, std::string &out)
{
    out += "\\u00";
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 15];
}

bool isLabelCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

// A letter, digit or '_' first, then those, '-' and '.', not ending in '.';
// bytes beyond ASCII are taken as the letters they are part of.
bool isValidLabel(const std::string &label)
{
    // The test for empty comes first because label[0] and back() need a character to look at.
    if (label.empty() || label[0] == '-' || label[0] == '.' || label.back() == '.')
        return false;
    for (char c : label)
        if (!isLabelCharacter(c))
            return false;
    return true;
}

void appendIri(const std::string &iri, std::string &out)
{
    out += '<';
    for (char c : iri) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes
        // in the comparison below. As unsigned they are copied unchanged, which keeps UTF-8
        // sequences whole.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
            c == '^' || c == '`' || c == '\\')
            appendHexEscape(byte, out);
        else
            out += c;
    }
    out += '>';
}

void appendLabel(const std::string &label, std::string &out)
{
    out += "_:";
    if (isValidLabel(label)) {
        out += label;
        return;
    }
    // The result depends on the label's bytes alone, so each mention gives the same text. Example:
    // "a b" has the bytes 61 20 62 and becomes _:x_612062.
    out += "x_";
    for (char c : label) {
        // Setting bit 0x20 turns 'A' to 'F' into lower case and leaves '0' to '9' as they are,
        // since digits already have that bit.
        out += static_cast<char>(HEX_DIGITS[static_cast<unsigned char>(c) >> 4] | 0x20);
        out += static_cast<char>(HEX_DIGITS[static_cast<unsigned char>(c) & 15] | 0x20);
    }
}

void appendLiteral(const Node &node, std::string &out)
{
    out += '"';
    for (char c : node.text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f)
                appendHexEscape(byte, out);
            else
                out += c;
        }
    }
    out += '"';
    // A language wins over a datatype: when both are set, only the language is written, as the
    // syntax has room for one of them.
    if (!node.language.empty()) {
        out += '@';
        out += node.language;
    } else if (!node.datatype.empty()) {
        out += "^^";
        appendIri(node.datatype, out);
    }
}

} // namespace

std::string writeNode(const Node &node)
{
    std::string out;
    switch (node.kind) {
    case NodeKind::Iri:
        appendIri(node.text, out);
        break;
    case NodeKind::Blank:
        appendLabel(node.text, out);
        break;
    case NodeKind::Literal:
        appendLiteral(node, out);
        break;
    }
    return out;
}

std::string writeStatement(const Statement &statement)
{
    std::string line = writeNode(statement.subject) + ' ' + writeNode(statement.predicate) + ' ' +
                       writeNode(statement.object);
    // hasGraph alone decides whether a fourth term is written; the content of `graph` is not
    // looked at.
    if (statement.hasGraph)
        line += ' ' + writeNode(statement.graph);
    return line + " .\n";
}

} // namespace rdf
