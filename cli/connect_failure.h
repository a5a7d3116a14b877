// connect_failure.h - turning the library's result codes into what a user
// of the tool can act on: what happened, which setting to check, and the
// exit status.
#ifndef VESMER_CLI_CONNECT_FAILURE_H
#define VESMER_CLI_CONNECT_FAILURE_H

#include <string>

#include "failure.h"
#include "settings.h"

namespace cli {

// For a failed connect or login. `systemReason` is the operating system's
// text for the socket's last failure ("Connection refused"), "" when none;
// `connectionBroke` tells that failure broke a connection already made
// (reset or closed under the login), so the port has a listener that
// speaks no RDFDB.
void explainConnectFailure(const Settings &settings, const std::string &systemReason, Failure &failure,
                           bool connectionBroke = false);

// For a command that failed once connected: a database that does not exist,
// a path that does not parse, a server that stopped answering. Leaves other
// failures as they are.
void explainCommandFailure(const Settings &settings, Failure &failure);

} // namespace cli

#endif
