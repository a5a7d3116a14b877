// table_format.cpp - the three output forms of a Table.
//
// Values may hold any bytes (the library does not interpret their encoding),
// TABs and line ends included: a title such as "Say \"Hi\"\tAgain" must not
// break a line or a column apart, so control characters are always written
// as escapes, and in tab-separated output so is the backslash, which keeps
// that form reversible.
#include "table_format.h"

#include <cstdio>

namespace cli {

namespace {

// Decodes the UTF-8 sequence at text[i]; returns its length, or 0 for a
// byte that does not begin a valid sequence.
size_t decodeUtf8(const std::string &text, size_t i, unsigned long &codePoint)
{
    unsigned char first = static_cast<unsigned char>(text[i]);
    size_t length;
    unsigned long minimum;
    if (first < 0x80) {
        codePoint = first;
        return 1;
    } else if ((first & 0xE0) == 0xC0) {
        length = 2, codePoint = first & 0x1F, minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, codePoint = first & 0x0F, minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, codePoint = first & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < minimum || codePoint > 0x10FFFF || surrogate)
        return 0;
    return length;
}

struct Range {
    unsigned long first, last;
};

const Range zeroWidth[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x0610, 0x061A},
    {0x064B, 0x065F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
    {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

const Range doubleWidth[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <size_t N> bool inRanges(const Range (&ranges)[N], unsigned long codePoint)
{
    for (const Range &range : ranges)
        if (codePoint >= range.first && codePoint <= range.last)
            return true;
    return false;
}

// A value on one line: control characters as escapes, and the backslash
// too when `escapeBackslash` is set.
std::string escapeForLine(const std::string &text, bool escapeBackslash)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\\' && escapeBackslash)
            out += "\\\\";
        else if (byte < 0x20 || byte == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            out += escape;
        } else
            out += c;
    }
    return out;
}

std::string cellText(const Cell &cell, bool escapeBackslash)
{
    switch (cell.kind) {
    case Cell::Kind::Text:
        return escapeForLine(cell.text, escapeBackslash);
    case Cell::Kind::Integer:
        return std::to_string(cell.integer);
    case Cell::Kind::Null:
        break;
    }
    return "";
}

const Cell &cellAt(const std::vector<Cell> &row, size_t column)
{
    static const Cell absent;
    return column < row.size() ? row[column] : absent;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned long codePoint;
        size_t length = decodeUtf8(text, i, codePoint);
        if (length == 0) {
            out += "\\ufffd"; // JSON must be valid UTF-8; a stray byte cannot stay
            ++i;
            continue;
        }
        char c = text[i];
        if (c == '"')
            out += "\\\"";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (codePoint < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
            out += escape;
        } else
            out.append(text, i, length);
        i += length;
    }
    return out + "\"";
}

std::string jsonValue(const Cell &cell)
{
    switch (cell.kind) {
    case Cell::Kind::Text:
        return jsonString(cell.text);
    case Cell::Kind::Integer:
        return std::to_string(cell.integer);
    case Cell::Kind::Null:
        break;
    }
    return "null";
}

struct KnownPrefix {
    const char *prefix;
    const char *uri;
};

// The namespaces the server expands, so that a short name printed can be
// typed back into any command.
const KnownPrefix KNOWN_PREFIXES[] = {
    {"rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#"},
    {"rdfs", "http://www.w3.org/2000/01/rdf-schema#"},
    {"owl", "http://www.w3.org/2002/07/owl#"},
    {"xsd", "http://www.w3.org/2001/XMLSchema#"},
    {"dc", "http://purl.org/dc/elements/1.1/"},
    {"mm", "http://musicbrainz.org/mm/mm-2.1#"},
};

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

Cell shown(const Cell &cell, const FormatOptions &options)
{
    if (!cell.isUri || options.fullUris)
        return cell;
    return Cell::ofText(shortUri(cell.text));
}

std::string jsonRow(const std::vector<std::string> &columns, const std::vector<Cell> &row,
                    const FormatOptions &options)
{
    std::string out = "  {";
    for (size_t c = 0; c < columns.size(); ++c) {
        if (c > 0)
            out += ", ";
        out += jsonString(jsonKey(columns[c])) + ": " + jsonValue(shown(cellAt(row, c), options));
    }
    return out + "}";
}

std::string tabRow(const std::vector<std::string> &columns, const std::vector<Cell> &row,
                   const FormatOptions &options)
{
    std::string out;
    for (size_t c = 0; c < columns.size(); ++c)
        out += (c ? "\t" : "") + cellText(shown(cellAt(row, c), options), true);
    return out + "\n";
}

std::string tabHeader(const std::vector<std::string> &columns)
{
    std::string out;
    for (size_t c = 0; c < columns.size(); ++c)
        out += (c ? "\t" : "") + escapeForLine(columns[c], true);
    return out + "\n";
}

std::string formatAligned(const Table &table, const FormatOptions &options)
{
    std::vector<std::vector<std::string>> lines;
    lines.push_back({});
    for (const std::string &column : table.columns)
        lines.back().push_back(escapeForLine(column, false));
    for (const std::vector<Cell> &row : table.rows) {
        lines.push_back({});
        for (size_t c = 0; c < table.columns.size(); ++c)
            lines.back().push_back(cellText(shown(cellAt(row, c), options), false));
    }
    std::vector<size_t> widths(table.columns.size(), 0);
    for (const std::vector<std::string> &line : lines)
        for (size_t c = 0; c < line.size(); ++c)
            widths[c] = std::max(widths[c], displayWidth(line[c]));

    std::string out;
    for (const std::vector<std::string> &line : lines) {
        std::string text;
        for (size_t c = 0; c < line.size(); ++c) {
            text += line[c];
            if (c + 1 < line.size())
                text.append(widths[c] - displayWidth(line[c]) + 2, ' ');
        }
        // Trailing spaces of empty last cells serve nobody.
        text.erase(text.find_last_not_of(' ') + 1);
        out += text + "\n";
    }
    return out;
}

} // namespace

size_t displayWidth(const std::string &text)
{
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned long codePoint;
        size_t length = decodeUtf8(text, i, codePoint);
        if (length == 0) {
            width += 1;
            i += 1;
            continue;
        }
        if (inRanges(doubleWidth, codePoint))
            width += 2;
        else if (!inRanges(zeroWidth, codePoint))
            width += 1;
        i += length;
    }
    return width;
}

std::string jsonKey(const std::string &column)
{
    bool identifier = !column.empty() && column[0] >= 'a' && column[0] <= 'z';
    for (char c : column)
        identifier = identifier && (isNameCharacter(c) && c != '-' && c != '.');
    if (identifier)
        return column;
    std::string key;
    bool gap = false;
    for (char c : column) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) {
            gap = true;
            continue;
        }
        if (gap && !key.empty())
            key += '_';
        gap = false;
        key += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
    return key.empty() ? "column" : key;
}

std::string shortUri(const std::string &uri)
{
    for (const KnownPrefix &known : KNOWN_PREFIXES) {
        std::string ns = known.uri;
        if (uri.size() <= ns.size() || uri.compare(0, ns.size(), ns) != 0)
            continue;
        std::string local = uri.substr(ns.size());
        bool name = true;
        for (char c : local)
            name = name && isNameCharacter(c);
        if (name)
            return std::string(known.prefix) + ":" + local;
    }
    return uri;
}

std::string formatStart(const std::vector<std::string> &columns, OutputStyle style)
{
    if (style == OutputStyle::Json)
        return "[";
    return columns.empty() ? "" : tabHeader(columns);
}

std::string formatRow(const std::vector<std::string> &columns, const std::vector<Cell> &row,
                      OutputStyle style, bool first, const FormatOptions &options)
{
    if (style == OutputStyle::Json)
        return (first ? "\n" : ",\n") + jsonRow(columns, row, options);
    return columns.empty() ? "" : tabRow(columns, row, options);
}

std::string formatEnd(OutputStyle style, bool anyRow)
{
    if (style != OutputStyle::Json)
        return "";
    return anyRow ? "\n]\n" : "]\n";
}

std::string formatTable(const Table &table, OutputStyle style, const FormatOptions &options)
{
    if (style == OutputStyle::Aligned)
        return table.columns.empty() ? "" : formatAligned(table, options);
    std::string out = formatStart(table.columns, style);
    for (size_t r = 0; r < table.rows.size(); ++r)
        out += formatRow(table.columns, table.rows[r], style, r == 0, options);
    return out + formatEnd(style, !table.rows.empty());
}

} // namespace cli
