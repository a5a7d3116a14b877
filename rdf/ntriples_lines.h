// The shape of N-Triples and N-Quads lines: each line empty, a comment, or
// one statement of terms in the places the format gives them (subject an
// IRI or blank node, predicate an IRI, object any term, the graph of a quad
// an IRI or blank node) and ".". The parser reads the terms themselves; it
// also takes Turtle's forms (";", "a", prefixed names, numbers), which this
// refuses. Fed a byte at a time; knows nothing about files.
#pragma once

#include <cstddef>
#include <string>

namespace rdf {

class NTriplesLineChecker {
public:
    explicit NTriplesLineChecker(bool quads) : quads_(quads)
    {
    }

    // False, with what is wrong, at the first byte no such line may hold.
    bool feed(char c);
    // At the end of the text: false when its last line is unfinished.
    bool finish();
    const std::string &error() const
    {
        return error_;
    }

private:
    enum class State {
        Between,      // before a term, or the final "."
        Iri,          // inside <...>
        Label,        // after "_:"
        BlankColon,   // after "_"
        Literal,      // inside "..."
        Escape,       // after a backslash in a literal
        AfterQuote,   // after a literal's closing quote
        Caret,        // after the first "^" of "^^"
        DatatypeOpen, // after "^^"
        Language,     // after "@"
        Ended,        // after "."
        Comment       // after "#"
    };
    bool fail(const std::string &what);
    bool startTerm(char c);
    bool termEnded();
    bool literalEnded(char c, const std::string &otherwise);
    bool lineEnded();

    bool quads_;
    State state_ = State::Between;
    int terms_ = 0;     // terms of the line so far
    int labelDots_ = 0; // the '.' that end the label read so far
    std::string error_;
};

} // namespace rdf
