// commands.h - running each command of `vesmer` over the library.
#ifndef VESMER_CLI_COMMANDS_H
#define VESMER_CLI_COMMANDS_H

#include "command_line.h"
#include "failure.h"
#include "session.h"
#include "table.h"
#include "table_stream.h"

namespace cli {

struct Outcome {
    bool ok = true;
    Failure failure;         // when not ok
    bool printsTable = true; // put and remove print nothing
    Table table;
    std::string note; // told on stderr after a success: "the statement was not there"
};

Outcome failedOutcome(Failure failure);

Outcome runGet(const Invocation &invocation, Session &session);
Outcome runIdentify(const Invocation &invocation, Session &session);
// The commands that work on the database from the start get its connection.
Outcome runProps(const Invocation &invocation, MetadataConnection *connection);
Outcome runInstances(const Invocation &invocation, MetadataConnection *connection);
Outcome runRestrictions(const Invocation &invocation, MetadataConnection *connection);
// The others connect only once they need to (a file name may settle it).
Outcome runQuery(const Invocation &invocation, Session &session);
Outcome runPutOrRemove(const Invocation &invocation, Session &session);
Outcome runSet(const Invocation &invocation, Session &session);
// These write their rows as they go.
Outcome runLs(const Invocation &invocation, Session &session, const Printing &printing);
Outcome runExport(const Invocation &invocation, Session &session, const Printing &printing);
Outcome runImport(const Invocation &invocation, Session &session, const Printing &printing);
// Reads only the registry (Windows): which of Colvane's faces serves each
// file type. Elsewhere it fails, saying so.
Outcome runFaces();

// The command the invocation names.
Outcome runCommand(const Invocation &invocation, Session &session, const Printing &printing);

// The identifier in the marker of the file's name; "" when there is none.
// False only when the library fails (out of memory), with `failure` filled.
bool identifierOfFile(const std::string &file, std::string &identifier, Failure &failure);

// Whether an identifier from a marker holds a number ("luid:12"; not "luid:").
bool isNumberedIdentifier(const std::string &identifier);

// The resource an argument names: the marker of a file name, or the
// argument itself when it has the form of a URI (luid:12, dc:title,
// http://...). False with `failure` (exit status 2, nothing sent) for
// anything else, for a marker without a number, and for a URI that cannot
// be sent because it holds a space, a control byte or one of < > " { } | \ ^ `.
bool resolveResource(const std::string &argument, std::string &uri, Failure &failure);

} // namespace cli

#endif
