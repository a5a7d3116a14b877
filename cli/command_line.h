// command_line.h - what one run of `vesmer` was asked to do, read from its
// arguments. Parsing only: nothing here connects, reads a file or prints.
#ifndef VESMER_CLI_COMMAND_LINE_H
#define VESMER_CLI_COMMAND_LINE_H

#include <string>
#include <vector>

#include "settings.h"

namespace cli {

enum class Command {
    None,
    Get,
    Identify,
    Props,
    Put,
    Remove,
    Set,
    Instances,
    Restrictions,
    Query,
    Ls,
    Config,
    Import,
    Export,
    Faces,
};

// The kind a statement value given to put or remove is written as.
enum class ValueKind {
    Literal,
    Resource,
    Integer
};

// Where to connect, as far as the options say it. The rest comes from the
// environment, the config file or the defaults (settings.h).
struct ConnectionOptions {
    SettingsLayer given; // --host, --port, --db, --user, --timeout
    // The password is never an argument: it may come from this file.
    std::string passwordFile;
};

struct Invocation {
    Command command = Command::None;
    bool help = false;
    bool version = false;
    // --help-man, --help-bash: the man page or the bash completion, made
    // from the help texts.
    std::string helpFormat;
    bool json = false;
    bool fullUris = false; // print URIs whole, without the server's prefixes
    ConnectionOptions connection;
    std::vector<std::string> operands;
    // Flags of single commands.
    bool loose = false;                       // identify
    bool reverse = false;                     // props, put, remove
    ValueKind valueKind = ValueKind::Literal; // put, remove
    bool literalGiven = false;                // put, remove: --literal said so
    int integerValue = 0;                     // put, remove with --integer
    bool anyMarker = false;                   // identify: markers that are no number too
    bool recursive = false;                   // ls -R
    std::string folder;                       // export --folder DIR
    std::string format;                       // import --format turtle|ntriples|nquads
    std::string base;                         // import --base URI
    int restrictionFlags = 0;                 // restrictions: VL_RESTRICTION_* bits
    bool authors = false;                     // set --author: the operands after the resource are names
    bool ifUnchanged = false;                 // set: --if-unchanged was given
    std::vector<std::string> unchangedValues; // set: the values of every --if-unchanged
};

struct ParseOutcome {
    Invocation invocation;
    // Empty when the arguments are sound; otherwise what is wrong with them,
    // in words that never repeat a value given for a password.
    std::string error;
};

// `arguments` are the program's arguments without the program name.
ParseOutcome parseCommandLine(const std::vector<std::string> &arguments);

// Every command, in the order the help lists them.
std::vector<Command> allCommands();

// The options a command takes (those of every command included), as typed.
std::vector<std::string> optionsOf(Command command);

// The command's name as typed ("get", "ls"); "" for Command::None.
const char *commandName(Command command);

// One optional column of the restrictions command: its flag bit, the option
// that asks for it and the column name the library reports for it. Listed in
// the order the columns come in a row.
struct RestrictionColumn {
    int flag;
    const char *option;
    const char *columnName;
};
const std::vector<RestrictionColumn> &restrictionColumns();

} // namespace cli

#endif
