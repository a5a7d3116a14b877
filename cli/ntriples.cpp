// ntriples.cpp - statements as N-Triples lines and as command terms.
#include "ntriples.h"

#include <climits>
#include <cstdlib>

namespace cli {

namespace {

const char XSD_INTEGER[] = "http://www.w3.org/2001/XMLSchema#integer";
const char BLANK_PREFIX[] = "_:";

// N-Triples' blank node labels: a letter, digit or '_' first, then those,
// '-' and '.', not ending in '.'; bytes beyond ASCII are taken as the
// letters they are part of.
bool isLabelCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

bool isBlankName(const std::string &uri)
{
    return uri.size() > 2 && uri.compare(0, 2, BLANK_PREFIX) == 0;
}

bool isValidLabel(const std::string &uri)
{
    if (uri[2] == '-' || uri[2] == '.' || uri.back() == '.')
        return false;
    for (size_t i = 2; i < uri.size(); ++i)
        if (!isLabelCharacter(uri[i]))
            return false;
    return true;
}

std::string hexEscape(unsigned char c)
{
    const char digits[] = "0123456789ABCDEF";
    return std::string("\\u00") + digits[c >> 4] + digits[c & 15];
}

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
    if (isBlankName(uri) && isValidLabel(uri))
        return uri;
    if (isBlankName(uri)) {
        // A label N-Triples cannot hold, as one it can (its bytes in hex),
        // the same for every mention.
        const char digits[] = "0123456789abcdef";
        std::string label = "_:x_";
        for (size_t i = 2; i < uri.size(); ++i) {
            label += digits[static_cast<unsigned char>(uri[i]) >> 4];
            label += digits[static_cast<unsigned char>(uri[i]) & 15];
        }
        return label;
    }
    std::string out = "<";
    for (char c : uri) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
            c == '^' || c == '`' || c == '\\')
            out += hexEscape(byte);
        else
            out += c;
    }
    return out + ">";
}

std::string ntriplesLiteral(const std::string &text)
{
    std::string out = "\"";
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (appendShortEscape(c, out))
            continue;
        if (byte < 0x20 || byte == 0x7f)
            out += hexEscape(byte);
        else
            out += c;
    }
    return out + "\"";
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
