// Nesting depth of Turtle text, outside strings, IRIs and comments.
#include "turtle_nesting.h"

namespace rdf {

// All state lives in the members, so a piece may end inside a string, an IRI or an escape and the
// next call carries on there. A scanner therefore serves one text only.
void TurtleNestingScanner::feed(const char *data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        step(data[i]);
}

void TurtleNestingScanner::step(char c)
{
    // Inside a comment, IRI or string the byte is used up here. Only Normal, or the byte after an
    // empty string, goes on to the second switch, where brackets count.
    switch (state_) {
    case State::Comment:
        if (c == '\n' || c == '\r')
            state_ = State::Normal;
        return;
    case State::Iri:
        if (c == '>')
            state_ = State::Normal;
        return;
    case State::ShortString:
        if (escaped_)
            escaped_ = false;
        else if (c == '\\')
            escaped_ = true;
        else if (c == quote_ || c == '\n')
            state_ = State::Normal;
        return;
    case State::LongString:
        if (escaped_) {
            escaped_ = false;
            return;
        }
        if (c == '\\') {
            escaped_ = true;
            // An escaped quote is no part of the closing run, so the three must follow it afresh.
            quotes_ = 0;
        } else if (c == quote_) {
            if (++quotes_ == 3)
                state_ = State::Normal;
        } else {
            quotes_ = 0;
        }
        return;
    case State::QuoteOpening:
        if (c == quote_) {
            if (++quotes_ == 3) {
                state_ = State::LongString;
                quotes_ = 0;
            }
            return;
        }
        // In "" ] the space after the second quote ends up here and is then handled as ordinary
        // text; a bracket directly after the quotes would be counted too.
        if (quotes_ == 2) { // an empty string; this byte follows it
            state_ = State::Normal;
            break;
        }
        // After a single quote this byte is already content, so it is stepped again as such; a
        // leading backslash would otherwise not escape what follows it.
        state_ = State::ShortString;
        step(c);
        return;
    case State::Normal:
        break;
    }
    switch (c) {
    case '#':
        state_ = State::Comment;
        break;
    case '<':
        state_ = State::Iri;
        break;
    case '"':
    case '\'':
        state_ = State::QuoteOpening;
        quote_ = c;
        quotes_ = 1;
        break;
    case '[':
    case '(':
        if (++depth_ > deepest_)
            deepest_ = depth_;
        break;
    case ']':
    case ')':
        // An unmatched closing bracket is ignored, as the unsigned depth would otherwise wrap to a
        // huge value.
        if (depth_ > 0)
            --depth_;
        break;
    default:
        break;
    }
}

} // namespace rdf
