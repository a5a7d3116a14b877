// How deeply a Turtle text nests blank nodes "[ ]" and collections "( )".
// The parser descends once per level, so the reader refuses a text nested
// deeper than it can parse without exhausting the stack. Fed in pieces;
// knows nothing about files.
#pragma once

#include <cstddef>

namespace rdf {

constexpr size_t MAX_TURTLE_NESTING = 512;

class TurtleNestingScanner {
public:
    void feed(const char *data, size_t size);
    size_t deepest() const
    {
        return deepest_;
    }

private:
    enum class State {
        Normal,
        Comment,
        Iri,
        QuoteOpening, // quotes seen: one or two so far
        ShortString,
        LongString
    };
    void step(char c);

    State state_ = State::Normal;
    char quote_ = 0;
    int quotes_ = 0; // in QuoteOpening: seen; in LongString: closing ones in a row
    bool escaped_ = false;
    size_t depth_ = 0;
    size_t deepest_ = 0;
};

} // namespace rdf
