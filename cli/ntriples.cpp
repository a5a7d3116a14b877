// ntriples.cpp - statements as N-Triples lines and as command terms.
#include "ntriples.h"

#include <climits>
#include <cstdlib>

#include "rdf/ntriples_writer.h"

namespace cli {

namespace {

const char XSD_INTEGER[] = "http://www.w3.org/2001/XMLSchema#integer";
const char BLANK_PREFIX[] = "_:";

// Appends the backslash escape of a tab, line feed, carriage return, quote or
// backslash; false, appending nothing, for any other character.
bool appendShortEscape(char c, std::string &out)
{
    switch (c) {
    case '\t':
        out += "\\t";
        return true;
    case '\n':
        out += "\\n";
        return true;
    case '\r':
        out += "\\r";
        return true;
    case '"':
    case '\\':
        out += '\\';
        out += c;
        return true;
    default:
        return false;
    }
}

bool isWholeNumber(const std::string &text, long long &value)
{
    if (text.empty() || text.size() > 11)
        return false;
    size_t start = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (start == text.size())
        return false;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    value = std::strtoll(text.c_str(), nullptr, 10);
    return value >= INT_MIN && value <= INT_MAX;
}

} // namespace

std::string quotedLiteral(const std::string &text)
{
    std::string out = "\"";
    for (char c : text)
        if (!appendShortEscape(c, out))
            out += c;
    return out + "\"";
}

std::string ntriplesResource(const std::string &uri)
{
    rdf::Node node;
    if (uri.size() > 2 && uri.compare(0, 2, BLANK_PREFIX) == 0) {
        node.kind = rdf::NodeKind::Blank;
        node.text = uri.substr(2);
    } else {
        node.text = uri;
    }
    return rdf::writeNode(node);
}

std::string ntriplesLiteral(const std::string &text)
{
    rdf::Node node;
    node.kind = rdf::NodeKind::Literal;
    node.text = text;
    return rdf::writeNode(node);
}

std::string ntriplesInteger(long long value)
{
    return "\"" + std::to_string(value) + "\"^^<" + XSD_INTEGER + ">";
}

bool commandResource(const std::string &uri, std::string &term)
{
    if (uri.empty())
        return false;
    for (char c : uri) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || std::string("<>\"{}|\\^`").find(c) != std::string::npos)
            return false;
    }
    term = "<" + uri + ">";
    return true;
}

std::string commandLiteral(const std::string &text, const std::string &datatype, const std::string &language)
{
    long long value = 0;
    if (datatype == XSD_INTEGER && isWholeNumber(text, value))
        return std::to_string(value);
    std::string term = quotedLiteral(text);
    std::string type;
    if (!datatype.empty() && commandResource(datatype, type))
        return term + "^^" + type;
    if (!language.empty())
        return term + "@" + language;
    return term;
}

} // namespace cli
