// Loads a Turtle or N-Triples file (chosen by the ".nt" extension) into one
// database of the store, creating the database when it is missing, in one
// transaction. xsd:integer literals become integer terms.
#pragma once

#include <cstddef>
#include <string>

#include "triple_store.h"

namespace rdfdbd {

// Returns the number of statements read. Throws std::runtime_error with the
// parser's message on a syntax error; nothing of the file is then stored.
size_t loadRdfFile(TripleStore &store, const std::string &database, const std::string &path);

} // namespace rdfdbd
