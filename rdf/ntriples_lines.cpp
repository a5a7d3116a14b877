// A small state machine over the bytes of N-Triples and N-Quads lines.
#include "ntriples_lines.h"

namespace rdf {
namespace {

// Refuses N-Triples or N-Quads text whose lines have the wrong shape, at the byte where that
// shows. Each call of feed() moves one state machine on; terms_ says which place of the statement
// comes next, and so which kinds of term may start there. A line's end checks that the statement
// is closed and resets the machine for the next line. The first error stays, so after it the rest
// of the text is refused too. A caller feeds the bytes in order and calls finish() once at the
// end.
bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

// Keeps only the first message, which is what error() hands out and what makes feed() refuse later
// bytes. It returns false in every case, so callers can write "return fail(...)".
bool NTriplesLineChecker::fail(const std::string &what)
{
    if (error_.empty())
        error_ = what + (quads_ ? " (N-Quads holds" : " (N-Triples holds") +
                 " one statement of <IRI>, _:label and \"literal\" terms per line)";
    return false;
}

// A term begins at `c`, in place `terms_` of its line.
bool NTriplesLineChecker::startTerm(char c)
{
    // Places count from 0: subject 0, predicate 1, object 2, graph 3. In N-Triples `most` is 3, so
    // a term starting at place 3 is refused; in N-Quads the graph may still start there.
    const int place = terms_;
    const int most = quads_ ? 4 : 3;
    if (place >= most)
        return fail("more terms than a statement has");
    if (c == '<') {
        state_ = State::Iri;
        return true;
    }
    // A blank node may stand anywhere but as predicate, which is place 1. A literal, tested below,
    // may only be the object.
    if (c == '_' && place != 1) {
        state_ = State::BlankColon;
        return true;
    }
    if (c == '"' && place == 2) {
        state_ = State::Literal;
        return true;
    }
    return fail(std::string("'") + c + "' where a term of the statement belongs");
}

// Counts the term just read and goes back to waiting for the next one. Callers that have already
// seen the final '.' must set Ended after this call, since it sets Between.
bool NTriplesLineChecker::termEnded()
{
    ++terms_;
    state_ = State::Between;
    return true;
}

// After a literal's last byte: a blank, or the statement's final '.'.
bool NTriplesLineChecker::literalEnded(char c, const std::string &otherwise)
{
    if (isSpace(c))
        return termEnded();
    if (c != '.')
        return fail(otherwise);
    // A literal can only be the third term, so terms_ is 3 here and the '.' needs no count of its
    // own.
    termEnded();
    state_ = State::Ended;
    return true;
}

bool NTriplesLineChecker::lineEnded()
{
    // These three are the states outside a term; in any other the line breaks off in the middle of
    // one.
    if (state_ != State::Between && state_ != State::Ended && state_ != State::Comment)
        return fail("a line that ends inside a term");
    // Between with no terms is an empty line, which is allowed. With terms it means that no '.'
    // came, as in "<a:s> <a:p> <a:o>" and a line end.
    if (state_ == State::Between && terms_ > 0)
        return fail("a statement without its final '.'");
    state_ = State::Between;
    terms_ = 0;
    return true;
}

bool NTriplesLineChecker::feed(char c)
{
    if (!error_.empty())
        return false;
    switch (state_) {
    case State::Between:
        if (isSpace(c))
            return true;
        if (isLineEnd(c))
            return lineEnded();
        // A comment may start only before the first term or, in the Ended case below, after the
        // final '.'.
        if (c == '#' && terms_ == 0) {
            state_ = State::Comment;
            return true;
        }
        if (c == '.') {
            if (terms_ < 3)
                return fail("a '.' before the statement's terms");
            state_ = State::Ended;
            return true;
        }
        return startTerm(c);
    case State::Iri:
        if (c == '>')
            return termEnded(); // a datatype's IRI ends its literal's term
        return !isLineEnd(c) || fail("a line that ends inside an IRI");
    case State::BlankColon:
        if (c != ':')
            return fail("'_' without ':'");
        state_ = State::Label;
        return true;
    case State::Label:
        // A label may hold '.', but not end in one: a last '.' is the
        // statement's own.
        if (isSpace(c) || isLineEnd(c)) {
            if (labelDots_ > 1)
                return fail("a label that ends in '.'");
            // Example: for "_:b." and a space, labelDots_ is 1, so the label's term is counted and
            // the state becomes Ended. The count must go back to 0 before the next label is read.
            termEnded();
            if (labelDots_ == 1)
                state_ = State::Ended;
            labelDots_ = 0;
            return isLineEnd(c) ? lineEnded() : true;
        }
        if (c == '<' || c == '"' || c == '#')
            return fail("a label run into the next term");
        // Any byte other than '.' clears the count, so "a.b" ends with 0 and "a.b." with 1.
        labelDots_ = c == '.' ? labelDots_ + 1 : 0;
        return true;
    case State::Literal:
        if (c == '\\')
            state_ = State::Escape;
        else if (c == '"')
            state_ = State::AfterQuote;
        else if (isLineEnd(c))
            return fail("a line that ends inside a literal");
        return true;
    case State::Escape:
        // The byte after a backslash is passed over whatever it is, so an escaped quote does not
        // close the literal. Only a line end is refused here.
        state_ = State::Literal;
        return !isLineEnd(c) || fail("a line that ends inside a literal");
    case State::AfterQuote:
        if (c == '^') {
            state_ = State::Caret;
            return true;
        }
        if (c == '@') {
            state_ = State::Language;
            return true;
        }
        return literalEnded(c, std::string("'") + c + "' after a literal");
    case State::Caret:
        if (c == '^') {
            state_ = State::DatatypeOpen;
            return true;
        }
        return fail("'^' without a second '^'");
    case State::DatatypeOpen:
        // The datatype's IRI is part of the literal's term.
        if (c == '<') {
            state_ = State::Iri;
            return true;
        }
        return fail("a datatype that is no <IRI>");
    case State::Language:
        if (isLetter(c) || c == '-' || (c >= '0' && c <= '9'))
            return true;
        return literalEnded(c, "a language tag that ends in '" + std::string(1, c) + "'");
    case State::Ended:
        if (isSpace(c))
            return true;
        if (c == '#') {
            state_ = State::Comment;
            return true;
        }
        if (isLineEnd(c))
            return lineEnded();
        return fail("text after a statement's final '.'");
    case State::Comment:
        if (isLineEnd(c))
            return lineEnded();
        return true;
    }
    return true;
}

bool NTriplesLineChecker::finish()
{
    // A line end closes a last line that has none. If the text already ended in one, this is just
    // one more empty line.
    return feed('\n');
}

} // namespace rdf
