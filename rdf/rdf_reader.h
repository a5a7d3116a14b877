// The one RDF reader of vesmer and rdfdbd: N-Triples, N-Quads and Turtle
// through serd, strict, with the nesting bound, relative IRIs resolved and
// blank nodes scoped to one reading. The bytes come from the caller;
// nothing here opens a file or talks to a server.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rdf {

enum class Syntax {
    Turtle,
    NTriples,
    NQuads
};

// ".nt" N-Triples, ".nq" N-Quads, anything else Turtle.
Syntax syntaxOfName(const std::string &name);
// "turtle", "ntriples", "nquads"; false for any other name.
bool syntaxNamed(const std::string &name, Syntax &syntax);

enum class NodeKind {
    Iri,
    Blank,
    Literal
};

struct Node {
    NodeKind kind = NodeKind::Iri;
    // An absolute IRI, a blank node's label (the reading's prefix included,
    // without "_:"), or a literal's characters.
    std::string text;
    std::string datatype; // literals: a datatype IRI, or empty
    std::string language; // literals: a language tag, or empty
};

struct Statement {
    Node subject, predicate, object;
    bool hasGraph = false; // N-Quads: the fourth term
    Node graph;
    size_t line = 0; // where the statement ends
};

struct ReadSettings {
    Syntax syntax = Syntax::Turtle;
    // What relative IRIs resolve against (a file's own URI, or the one the
    // user gives); empty: a relative IRI is refused. N-Triples and N-Quads
    // hold absolute IRIs only, whatever the base.
    std::string baseUri;
    // Put before every blank node label, so that two readings never share
    // a blank node unless they are given the same prefix.
    std::string blankPrefix;
};

// Reads the whole text. `read` fills up to `size` bytes and returns how many
// (0 at the end). `take` gets each statement and returns false to stop
// (readRdf then returns true). False with `error` ("line 3: ...") for a
// syntax error, an undefined prefix, a relative IRI without a base, text
// that is not UTF-8, a NUL byte, or Turtle nested deeper than
// MAX_TURTLE_NESTING; statements before it have been handed to `take`, so a
// caller that must keep nothing of a bad text collects first. An empty text
// is no error: it holds no statement.
bool readRdf(const ReadSettings &settings, const std::function<size_t(char *, size_t)> &read,
             const std::function<bool(const Statement &)> &take, std::string &error);

// readRdf over a text in memory, every statement appended to `statements`.
bool readRdfText(const ReadSettings &settings, std::string_view text, std::vector<Statement> &statements,
                 std::string &error);

// The file: URI of a path (made absolute against the working folder), the
// base of a file's relative IRIs.
std::string fileBaseUri(const std::string &path);

// A blank node label prefix no other call of this or another process makes
// (letters and digits, ending in "_").
std::string freshBlankPrefix();

} // namespace rdf
