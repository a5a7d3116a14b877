// Loads a Turtle, N-Triples or N-Quads file (told by its extension) into
// one database of the store, creating the database when it is missing, in
// one transaction. Blank nodes get a label prefix of their own per file and
// run, relative IRIs resolve against the file's URI, and xsd:integer
// literals become integer terms.
#pragma once

#include <cstddef>
#include <string>

#include "rdf/rdf_reader.h"
#include "term.h"
#include "triple_store.h"

namespace rdfdbd {

// Returns the number of statements read. Throws std::runtime_error with the
// reader's message ("PATH: line 3: ...") on a syntax error or a statement
// the store may not hold; nothing of the file is then stored.
size_t loadRdfFile(TripleStore &store, const std::string &database, const std::string &path);

// The store's term for a term the reader read.
Term termOfNode(const rdf::Node &node);

} // namespace rdfdbd
