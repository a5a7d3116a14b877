// rdf_reading.h - reading N-Triples or Turtle into the terms of insert
// commands, statement by statement, with the line each ends on. The bytes
// come from the caller; nothing here touches a file or the server.
#ifndef VESMER_CLI_RDF_READING_H
#define VESMER_CLI_RDF_READING_H

#include <cstddef>
#include <functional>
#include <string>

namespace cli {

struct ReadStatement {
    std::string subject, property, object; // command terms: <uri>, "literal", 12
    size_t line = 0;
};

// Reads Turtle, and so N-Triples too: Turtle is a superset, and it keeps
// relative names such as <freedbid>, which the server holds and exports.
// `read` fills up to `size` bytes and returns how many (0 at the end).
// `take` gets each statement and returns false to stop. False with `error`
// ("line 3: ...") for a syntax error or a term the server cannot be sent;
// statements before it have been handed to `take`.
bool readRdf(const std::string &name, const std::function<size_t(char *, size_t)> &read,
             const std::function<bool(const ReadStatement &)> &take, std::string &error);

} // namespace cli

#endif
