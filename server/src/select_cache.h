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

// Bounded in entries and in bytes, least recently used first out. Not
// shared between threads: each store connection holds its own, used by one
// command at a time.
class SelectCache {
public:
    static constexpr size_t DEFAULT_CAPACITY = 64;
    static constexpr size_t DEFAULT_MAX_BYTES = 4u << 20;

    // Holds at most capacity translations (and at least one) of at most
    // maxBytes together; a translation larger than that is not kept.
    explicit SelectCache(size_t capacity = DEFAULT_CAPACITY, size_t maxBytes = DEFAULT_MAX_BYTES)
        : capacity_(capacity > 0 ? capacity : 1), maxBytes_(maxBytes)
    {
    }

    // The translation of select, its parameters filled into params. The
    // reference stays valid until the next call. Throws as translateSelect.
    const TranslatedSelect &translate(const SelectCommand &select, const TermIdLookup &predicateId,
                                      SqlDialect dialect, std::vector<SqlValue> &params);

    // Takes back the translation the last call made, when it was new: a
    // select whose query failed keeps nothing (a shape that always fails
    // would otherwise hold memory for good).
    void forgetLast();

    size_t size() const
    {
        return entries_.size();
    }
    size_t bytes() const
    {
        return bytes_;
    }
    bool holds(const SelectCommand &select) const
    {
        return index_.count(selectShape(select)) != 0;
    }

private:
    struct Entry {
        std::string shape;
        TranslatedSelect translation; // its params left empty
        size_t bytes = 0;
    };
    using Entries = std::list<Entry>;
    void dropBack();

    const size_t capacity_;
    const size_t maxBytes_;
    size_t bytes_ = 0;
    bool lastIsNew_ = false;     // entries_.front() was made by the last call
    TranslatedSelect oversized_; // the last translation, when too large to keep
    Entries entries_;            // most recently used first
    std::unordered_map<std::string, Entries::iterator> index_;
};

} // namespace rdfdbd
