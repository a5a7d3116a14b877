// A store's statements out and back in, whole: dump as N-Quads (each
// database a graph named GRAPH_PREFIX + its name) or as N-Triples of one
// database, restore from statements the RDF reader read, and an online
// copy of a SQLite store. Used by the server's administrator commands and
// by "rdfdbd dump|restore|backup" on a store no server holds.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rdf/rdf_reader.h"
#include "triple_store.h"

namespace rdfdbd {

// The graph of a database in a dump: "urn:rdfdbd:database:NAME".
extern const char *const GRAPH_PREFIX;

// Writes every statement of the database (all databases, with their graphs,
// when none is named) as lines "S P O [G] .\n", datatypes, language tags and
// blank nodes as stored, in one read of the store. Throws ProtocolError -5
// for a database that does not exist.
void dumpStore(TripleStore &store, const std::optional<std::string> &database,
               const std::function<void(std::string_view line)> &write);

// Before a restore into these databases: with `replace` each is emptied
// (made when missing); without, a database that holds statements refuses
// the restore (ProtocolError -4, nothing changed) and missing ones are made.
void prepareRestore(TripleStore &store, const std::vector<std::string> &databases, bool replace);

// Adds the statements to the database in one transaction; blank nodes keep
// their labels. Throws ProtocolError with the line of a statement the store
// may not hold (one no select could hand back); nothing is then added.
void restoreStatements(TripleStore &store, const std::string &database,
                       const std::vector<rdf::Statement> &statements);

// The database a dump's statement belongs to: its graph's name, or
// `database` for a statement without a graph. Empty when neither gives one.
std::string databaseOfStatement(const rdf::Statement &statement, const std::string &database);

// A consistent copy of a SQLite store in the new file `path`, taken while
// others read and write (VACUUM INTO). Throws ProtocolError -1 for a
// PostgreSQL store.
void backupStore(TripleStore &store, const std::string &path);

} // namespace rdfdbd
