// command_line.h - what one run of `vesmer` was asked to do, read from its
// arguments. Parsing only: nothing here connects, reads a file or prints.
#ifndef VESMER_CLI_COMMAND_LINE_H
#define VESMER_CLI_COMMAND_LINE_H

#include <string>
#include <vector>

namespace cli {

enum class Command {
    None,
    Get,
    Identify,
    Props,
    Put,
    Remove,
    Instances,
    Restrictions,
    Query,
    Ls,
    Faces,
};

// The kind a statement value given to put or remove is written as.
enum class ValueKind {
    Literal,
    Resource,
    Integer
};

// Where to connect. The defaults are the ones the column provider uses when
// no setting is present, so the tool and Explorer see the same database.
struct ConnectionOptions {
    std::string host = "127.0.0.1";
    int port = 7001;
    std::string database = "foo";
    std::string user = "admin";
    // The password is never an argument: it comes from this file, or from
    // the environment when no file is named.
    std::string passwordFile;
};

struct Invocation {
    Command command = Command::None;
    bool help = false;
    bool json = false;
    ConnectionOptions connection;
    std::vector<std::string> operands;
    // Flags of single commands.
    bool loose = false;                       // identify
    bool reverse = false;                     // props, put, remove
    ValueKind valueKind = ValueKind::Literal; // put, remove
    int integerValue = 0;                     // put, remove with --integer
    int restrictionFlags = 0;                 // restrictions: VL_RESTRICTION_* bits
};

struct ParseOutcome {
    Invocation invocation;
    // Empty when the arguments are sound; otherwise what is wrong with them,
    // in words that never repeat a value given for a password.
    std::string error;
};

// `arguments` are the program's arguments without the program name.
ParseOutcome parseCommandLine(const std::vector<std::string> &arguments);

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
