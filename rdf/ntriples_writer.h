// Terms and statements as N-Triples and N-Quads text, escaped so that any
// parser reads back the same terms. Text work only.
#pragma once

#include <string>

#include "rdf/rdf_reader.h"

namespace rdf {

// <iri> (a space, a control byte and < > " { } | ^ ` \ as \u00XX),
// _:label (a label N-Triples cannot hold as "_:x_" and its bytes in hex,
// the same for every mention), or "literal" with TAB, LF, CR, '"' and '\'
// escaped, other control bytes as \u00XX, then ^^<datatype> or @language.
std::string writeNode(const Node &node);

// "S P O .\n", or "S P O G .\n" when the statement has a graph.
std::string writeStatement(const Statement &statement);

} // namespace rdf
