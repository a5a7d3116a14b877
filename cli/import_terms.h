// import_terms.h - a statement the RDF reader read, as the terms of an
// insert command, checked by the rule the server applies: a statement it
// could store but never hand back is refused here, before anything is sent.
#ifndef VESMER_CLI_IMPORT_TERMS_H
#define VESMER_CLI_IMPORT_TERMS_H

#include <string>

#include "rdf/rdf_reader.h"

namespace cli {

struct ImportStatement {
    std::string subject, property, object; // command terms: <uri>, "literal", 12
    size_t line = 0;
    bool hasBlankNode = false; // new by construction: its label is this import's own
};

// False with `error` ("line 3: ...") for a statement that cannot be sent
// or that no select could hand back.
bool importStatementOf(const rdf::Statement &statement, ImportStatement &out, std::string &error);

} // namespace cli

#endif
