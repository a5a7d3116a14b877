// help_formats.h - the man page and the bash completion of `vesmer`, made
// from its help texts and option table, so that they never drift apart.
#ifndef VESMER_CLI_HELP_FORMATS_H
#define VESMER_CLI_HELP_FORMATS_H

#include <string>

namespace cli {

// vesmer(1) in roff (man -l shows it).
std::string manPage();

// A bash completion script: commands, their options, files for operands.
std::string bashCompletion();

} // namespace cli

#endif
