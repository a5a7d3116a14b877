// commands.h - running each command of `vesmer` over the library.
#ifndef VESMER_CLI_COMMANDS_H
#define VESMER_CLI_COMMANDS_H

#include "command_line.h"
#include "failure.h"
#include "session.h"
#include "table.h"

namespace cli {

struct Outcome {
    bool ok = true;
    Failure failure;         // when not ok
    bool printsTable = true; // put and remove print nothing
    Table table;
};

Outcome failedOutcome(Failure failure);

Outcome runGet(const Invocation &invocation, Session &session);
Outcome runIdentify(const Invocation &invocation, Session &session);
// The commands that work on the database from the start get its connection.
Outcome runProps(const Invocation &invocation, MetadataConnection *connection);
Outcome runPutOrRemove(const Invocation &invocation, MetadataConnection *connection);
Outcome runInstances(const Invocation &invocation, MetadataConnection *connection);
Outcome runRestrictions(const Invocation &invocation, MetadataConnection *connection);
// The others connect only once they need to (a file name may settle it).
Outcome runQuery(const Invocation &invocation, Session &session);
Outcome runLs(const Invocation &invocation, Session &session);
// Reads only the registry (Windows): which of Colvane's faces serves each
// file type. Elsewhere it fails, saying so.
Outcome runFaces();

// The command the invocation names.
Outcome runCommand(const Invocation &invocation, Session &session);

// The identifier in the marker of the file's name; "" when there is none.
// False only when the library fails (out of memory), with `failure` filled.
bool identifierOfFile(const std::string &file, std::string &identifier, Failure &failure);

} // namespace cli

#endif
