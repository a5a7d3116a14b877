// Translations of selects by the shape of the command: which positions hold
// variables (numbered by first appearance, so names do not matter) and which
// hold constants of which kind, optional patterns, comparisons. Commands of
// one shape share one SQL text; only their parameters differ, and those are
// filled from the command by the translation's parameter slots.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "query_translator.h"

namespace rdfdbd {

// The key of a select's shape. Two selects with equal keys translate to one
// SQL text (given the same knowledge of predicate ids).
std::string selectShape(const SelectCommand &select);

// Bounded, least recently used first out. Not shared between threads: each
// store connection holds its own, used by one command at a time.
class SelectCache {
public:
    static constexpr size_t DEFAULT_CAPACITY = 64;

    // Holds at most capacity translations, and at least one.
    explicit SelectCache(size_t capacity = DEFAULT_CAPACITY) : capacity_(capacity > 0 ? capacity : 1)
    {
    }

    // The translation of select, its parameters filled into params. The
    // reference stays valid until the next call. Throws as translateSelect.
    const TranslatedSelect &translate(const SelectCommand &select, const TermIdLookup &predicateId,
                                      SqlDialect dialect, std::vector<SqlValue> &params);

    size_t size() const
    {
        return entries_.size();
    }
    bool holds(const SelectCommand &select) const
    {
        return index_.count(selectShape(select)) != 0;
    }

private:
    struct Entry {
        std::string shape;
        TranslatedSelect translation; // its params left empty
    };
    using Entries = std::list<Entry>;

    const size_t capacity_;
    Entries entries_; // most recently used first
    std::unordered_map<std::string, Entries::iterator> index_;
};

} // namespace rdfdbd
