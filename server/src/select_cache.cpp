// The shape key is written term by term: one letter for the place, then for
// a variable its number, for a constant its kind and whether it has a
// datatype.
#include "select_cache.h"

#include <string_view>
#include <utility>

#include "vocabulary.h"

namespace rdfdbd {
namespace {

class ShapeWriter {
public:
    explicit ShapeWriter(std::string &out) : out_(out)
    {
    }

    void term(const Term &term)
    {
        if (!term.isVariable()) {
            out_ += static_cast<char>('0' + static_cast<int>(term.kind));
            if (!term.datatype.empty())
                out_ += '^';
            return;
        }
        out_ += 'v';
        appendNumber(variableNumber(term.text));
        out_ += '.';
    }

private:
    // Numbered by first appearance; the first few without an allocation.
    size_t variableNumber(std::string_view name)
    {
        for (size_t i = 0; i < count_; ++i)
            if ((i < FEW ? few_[i] : more_[i - FEW]) == name)
                return i;
        if (count_ < FEW)
            few_[count_] = name;
        else
            more_.push_back(name);
        return count_++;
    }

    void appendNumber(size_t number)
    {
        char digits[20];
        size_t length = 0;
        do {
            digits[length++] = static_cast<char>('0' + number % 10);
            number /= 10;
        } while (number > 0);
        while (length > 0)
            out_ += digits[--length];
    }

    static constexpr size_t FEW = 8;
    std::string &out_;
    std::string_view few_[FEW];
    std::vector<std::string_view> more_;
    size_t count_ = 0;
};

} // namespace

std::string selectShape(const SelectCommand &select)
{
    std::string shape;
    ShapeWriter writer(shape);
    for (const Term &column : select.columns)
        writer.term(column);
    for (const TriplePattern &pattern : select.patterns) {
        shape += pattern.optional ? "|?" : "|";
        writer.term(pattern.subject);
        // rdf:li matches every membership property: other SQL.
        if (pattern.predicate.kind == TermKind::Resource && pattern.predicate.text == vocabulary::RDF_LI)
            shape += 'L';
        else
            writer.term(pattern.predicate);
        writer.term(pattern.object);
    }
    for (const Condition &condition : select.conditions) {
        shape += '&';
        shape += static_cast<char>('a' + static_cast<int>(condition.comparison));
        writer.term(condition.left);
        writer.term(condition.right);
        // Two constants compared as terms are decided here, into the SQL.
        if ((condition.comparison == Comparison::TermEqual ||
             condition.comparison == Comparison::TermNotEqual) &&
            !condition.left.isVariable() && !condition.right.isVariable())
            shape += condition.left == condition.right ? '=' : '!';
    }
    return shape;
}

namespace {

// What an entry holds, about: its texts and arrays.
size_t entryBytes(const std::string &shape, const TranslatedSelect &translation)
{
    return sizeof(TranslatedSelect) + shape.capacity() + translation.sql.capacity() +
           translation.slots.capacity() * sizeof(ParamSlot) +
           translation.columns.capacity() * sizeof(SelectColumn);
}

} // namespace

void SelectCache::dropBack()
{
    bytes_ -= entries_.back().bytes;
    index_.erase(entries_.back().shape);
    entries_.pop_back();
}

const TranslatedSelect &SelectCache::translate(const SelectCommand &select, const TermIdLookup &predicateId,
                                               SqlDialect dialect, std::vector<SqlValue> &params)
{
    lastIsNew_ = false;
    std::string shape = selectShape(select);
    auto found = index_.find(shape);
    if (found != index_.end()) {
        entries_.splice(entries_.begin(), entries_, found->second);
        if (fillParams(found->second->translation.slots, select, predicateId, params))
            return found->second->translation;
        // The store's knowledge of a predicate changed: translated afresh.
        bytes_ -= entries_.front().bytes;
        index_.erase(found);
        entries_.pop_front();
    }
    TranslatedSelect translation = translateSelect(select, predicateId, dialect);
    params = std::move(translation.params);
    translation.params.clear();
    const size_t bytes = entryBytes(shape, translation);
    if (bytes > maxBytes_) {
        oversized_ = std::move(translation);
        return oversized_;
    }
    std::string().swap(oversized_.sql);
    while (!entries_.empty() && (entries_.size() >= capacity_ || bytes_ + bytes > maxBytes_))
        dropBack();
    entries_.push_front({shape, std::move(translation), bytes});
    try {
        index_.emplace(std::move(shape), entries_.begin());
    } catch (...) {
        entries_.pop_front();
        throw;
    }
    bytes_ += bytes;
    lastIsNew_ = true;
    return entries_.front().translation;
}

void SelectCache::forgetLast()
{
    if (!lastIsNew_)
        return;
    lastIsNew_ = false;
    bytes_ -= entries_.front().bytes;
    index_.erase(entries_.front().shape);
    entries_.pop_front();
}

} // namespace rdfdbd
