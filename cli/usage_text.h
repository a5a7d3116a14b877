// usage_text.h - the help texts of `vesmer` and of each of its commands.
#ifndef VESMER_CLI_USAGE_TEXT_H
#define VESMER_CLI_USAGE_TEXT_H

#include <string>

#include "command_line.h"
#include "version.h"

// Where the path language is described ("PATHS.md in share/doc/Vesmer"),
// for the texts that point to it.
#define VESMER_PATHS_DOCUMENT "PATHS.md in " VESMER_DOC_DIR

namespace cli {

// The full help: for Command::None the overview of all commands, otherwise
// the command's synopsis, description and options, then the common options.
std::string helpText(Command command);

// The one or two synopsis lines printed under a usage error.
std::string synopsis(Command command);

// The description of one command alone, and the text on the options that
// every command takes; for the man page.
std::string commandSummary(Command command);
std::string commonOptionsText();

} // namespace cli

#endif
