// The width of a statement's reply row, counted as the server writes it.
#include "reply_row.h"

#include <algorithm>
#include <cstdint>

namespace rdf {
namespace {

// The two added bytes are the enclosing quotes, and each of the five escaped characters costs one
// more for its backslash. The three characters a"b therefore need 3 + 2 + 1 = 6 bytes. The set
// tested here has to match the escapes the reply really carries, or statementRefusal measures the
// wrong row.
size_t escapedLiteralBytes(std::string_view text)
{
    size_t bytes = text.size() + 2;
    for (char c : text)
        if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\\')
            ++bytes;
    return bytes;
}

bool sendableResource(std::string_view uri)
{
    if (uri.empty())
        return false;
    for (char c : uri) {
        // Where char is signed, a UTF-8 byte of 0x80 or above would be negative and fall under the
        // 0x20 test; the cast keeps such bytes acceptable.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f || std::string_view("<>\"{}|\\^`").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

std::string termRefusal(const WireTerm &term, const char *role)
{
    if (term.text.find('\0') != std::string_view::npos)
        return std::string("the ") + role + " holds a NUL byte";
    // Only resources are limited in their characters, since a literal is escaped instead. The
    // message quotes at most the first 64 bytes of the URI.
    if (term.kind == WireKind::Resource && !sendableResource(term.text))
        return std::string("the ") + role + " <" + std::string(term.text.substr(0, 64)) +
               "> cannot be written between < and >";
    return {};
}

} // namespace

bool fitsInt32(std::string_view digits)
{
    size_t start = !digits.empty() && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
    // Covers both empty text and a lone sign, so digits[0] in the last line exists.
    if (start == digits.size())
        return false;
    int64_t value = 0;
    for (size_t i = start; i < digits.size(); ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        value = value * 10 + (digits[i] - '0');
        // Stopping here keeps value at 2147483648 or less before the next multiplication, so
        // digits of any length cannot overflow the 64 bits.
        if (value > INT64_C(2147483648))
            return false;
    }
    // The negative range reaches one further: "-2147483648" fits, "2147483648" does not.
    return digits[0] == '-' ? value <= INT64_C(2147483648) : value <= INT64_C(2147483647);
}

size_t replyFieldBytes(const WireTerm &term)
{
    switch (term.kind) {
    case WireKind::Resource:
        return term.text.size() + 2;
    case WireKind::Literal:
        return escapedLiteralBytes(term.text);
    case WireKind::Integer:
        // Too large an integer gains two quotes: "2147483648" takes 12 bytes, "2147483647" only
        // 10.
        return fitsInt32(term.text) ? term.text.size() : term.text.size() + 2;
    }
    return 0;
}

std::string statementRefusal(const WireTerm &subject, const WireTerm &property, const WireTerm &value)
{
    for (const auto &[term, role] : {std::pair<const WireTerm &, const char *>{subject, "subject"},
                                     {property, "property"},
                                     {value, "value"}}) {
        std::string refusal = termRefusal(term, role);
        if (!refusal.empty())
            return refusal;
    }
    size_t widestResource = std::max(replyFieldBytes(subject), replyFieldBytes(property));
    if (value.kind == WireKind::Resource)
        widestResource = std::max(widestResource, replyFieldBytes(value));
    // The 4 is one TAB for each of the four columns. With a subject of 20 bytes, a property of 30
    // and a plain literal of 5, the row is 22 + 32 + 7 + 32 + 4 = 97 bytes. A row of exactly
    // MAX_REPLY_LINE_BYTES still passes.
    const size_t row =
        replyFieldBytes(subject) + replyFieldBytes(property) + replyFieldBytes(value) + widestResource + 4;
    if (row > MAX_REPLY_LINE_BYTES)
        return "its reply row would need " + std::to_string(row) + " bytes; a reply line holds at most " +
               std::to_string(MAX_REPLY_LINE_BYTES);
    return {};
}

} // namespace rdf
