// Integer recognition and numeric values of terms.
#include "term.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "rdf/reply_row.h"
#include "status.h"
#include "vocabulary.h"

namespace rdfdbd {
namespace {

rdf::WireTerm wireTermOf(const Term &term)
{
    switch (term.kind) {
    case TermKind::Literal:
        return {rdf::WireKind::Literal, term.text};
    case TermKind::Integer:
        return {rdf::WireKind::Integer, term.text};
    case TermKind::Resource:
    case TermKind::Variable:
        break;
    }
    return {rdf::WireKind::Resource, term.text};
}

} // namespace

std::optional<int64_t> parseInteger(const std::string &text)
{
    size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    if (pos == text.size())
        return std::nullopt;
    for (size_t i = pos; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    errno = 0;
    char *end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return static_cast<int64_t>(value);
}

std::optional<double> numericValue(const Term &term)
{
    if (term.kind == TermKind::Integer)
        return std::strtod(term.text.c_str(), nullptr);
    if (term.kind != TermKind::Literal || term.text.empty())
        return std::nullopt;
    const char *begin = term.text.c_str();
    if (*begin == ' ' || *begin == '\t' || *begin == '\n')
        return std::nullopt;
    char *end = nullptr;
    double value = std::strtod(begin, &end);
    if (end != begin + term.text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Term normaliseTypedInteger(Term term)
{
    if (term.kind != TermKind::Literal)
        return term;
    // A plain literal and one typed xsd:string are the same literal.
    if (term.datatype == vocabulary::XSD + "string")
        term.datatype.clear();
    if (term.datatype != vocabulary::XSD_INTEGER)
        return term;
    std::optional<int64_t> value = parseInteger(term.text);
    if (!value)
        throw ProtocolError(STATUS_MALFORMED_LITERAL, "not an integer literal", term.text.substr(0, 64));
    return Term::integer(*value);
}

std::string storageRefusal(const Term &subject, const Term &predicate, const Term &object)
{
    return rdf::statementRefusal(wireTermOf(subject), wireTermOf(predicate), wireTermOf(object));
}

} // namespace rdfdbd
