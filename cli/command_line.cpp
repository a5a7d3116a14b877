// command_line.cpp - reading the arguments of `vesmer` into an Invocation.
//
// Options may stand before or after the command name; they are checked
// against the command once the whole line has been read. "--" ends the
// options, so that file names beginning with "-" can be given.
#include "command_line.h"

#include <climits>
#include <cstdlib>

#include "file_names.h"
#include "vesmerlib.h"

namespace cli {

namespace {

unsigned bit(Command command)
{
    return 1u << static_cast<unsigned>(command);
}

const unsigned EVERY_COMMAND = ~0u;

struct CommandInfo {
    Command command;
    const char *name;
    size_t minOperands;
    size_t maxOperands;
};

const size_t UNLIMITED = static_cast<size_t>(-1);

const CommandInfo commandInfos[] = {
    {Command::Get, "get", 2, UNLIMITED},
    {Command::Identify, "identify", 1, UNLIMITED},
    {Command::Props, "props", 1, 1},
    {Command::Put, "put", 3, 3},
    {Command::Remove, "remove", 3, 3},
    {Command::Set, "set", 1, UNLIMITED}, // the title or the authors, replaced whole
    {Command::Instances, "instances", 1, 1},
    {Command::Restrictions, "restrictions", 1, 1},
    {Command::Query, "query", 1, 1},
    {Command::Ls, "ls", 0, 1},
    {Command::Config, "config", 0, 0},
    {Command::Import, "import", 1, 1},
    {Command::Export, "export", 0, UNLIMITED},
    {Command::Faces, "faces", 0, 0},
};

const CommandInfo *findCommand(const std::string &name)
{
    for (const CommandInfo &info : commandInfos)
        if (name == info.name)
            return &info;
    return nullptr;
}

const CommandInfo &infoOf(Command command)
{
    for (const CommandInfo &info : commandInfos)
        if (info.command == command)
            return info;
    return commandInfos[0];
}

// Reads a whole decimal number in [low, high]; false for anything else.
bool parseWholeNumber(const std::string &text, long low, long high, int &out)
{
    if (text.empty() || text.size() > 12)
        return false;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value < low || value > high)
        return false;
    out = static_cast<int>(value);
    return true;
}

// A negative number is an operand (a value for put --integer), not an option.
bool looksLikeNegativeNumber(const std::string &arg)
{
    return arg.size() > 1 && arg[0] == '-' && arg[1] >= '0' && arg[1] <= '9';
}

using ApplyOption = std::string (*)(Invocation &, const std::string &);

struct OptionInfo {
    const char *name;
    bool takesValue;
    unsigned commands;
    ApplyOption apply;
};

std::string applyRestrictionFlag(Invocation &invocation, const char *option)
{
    for (const RestrictionColumn &column : restrictionColumns())
        if (std::string(option) == column.option)
            invocation.restrictionFlags |= column.flag;
    return "";
}

std::string setGiven(Invocation &inv, const char *key, const char *option, const std::string &value)
{
    inv.connection.given.set(key, value, option);
    return std::string();
}

const unsigned STATEMENT_COMMANDS = bit(Command::Put) | bit(Command::Remove);

const OptionInfo optionInfos[] = {
    {"--host", true, EVERY_COMMAND,
     [](Invocation &inv, const std::string &v) { return setGiven(inv, SETTING_HOST, "--host", v); }},
    {"--port", true, EVERY_COMMAND,
     [](Invocation &inv, const std::string &v) {
         int port = 0;
         if (!parseWholeNumber(v, 1, 65535, port))
             return std::string("--port needs a number from 1 to 65535");
         return setGiven(inv, SETTING_PORT, "--port", std::to_string(port));
     }},
    {"--db", true, EVERY_COMMAND,
     [](Invocation &inv, const std::string &v) { return setGiven(inv, SETTING_DB, "--db", v); }},
    {"--user", true, EVERY_COMMAND,
     [](Invocation &inv, const std::string &v) { return setGiven(inv, SETTING_USER, "--user", v); }},
    {"--timeout", true, EVERY_COMMAND,
     [](Invocation &inv, const std::string &v) { return setGiven(inv, SETTING_TIMEOUT, "--timeout", v); }},
    {"--password-file", true, EVERY_COMMAND,
     [](Invocation &inv, const std::string &v) {
         inv.connection.passwordFile = v;
         return std::string();
     }},
    {"--full-uris", false, EVERY_COMMAND,
     [](Invocation &inv, const std::string &) {
         inv.fullUris = true;
         return std::string();
     }},
    {"--literal", false, STATEMENT_COMMANDS,
     [](Invocation &inv, const std::string &) {
         if (inv.valueKind != ValueKind::Literal)
             return std::string("--literal, --resource and --integer exclude each other");
         inv.literalGiven = true;
         return std::string();
     }},
    {"--any-marker", false, bit(Command::Identify),
     [](Invocation &inv, const std::string &) {
         inv.anyMarker = true;
         return std::string();
     }},
    {"--recursive", false, bit(Command::Ls),
     [](Invocation &inv, const std::string &) {
         inv.recursive = true;
         return std::string();
     }},
    {"--folder", true, bit(Command::Export),
     [](Invocation &inv, const std::string &v) {
         inv.folder = v;
         return std::string();
     }},
    {"--format", true, bit(Command::Import),
     [](Invocation &inv, const std::string &v) {
         if (v != "turtle" && v != "ntriples" && v != "nquads")
             return std::string("--format needs turtle, ntriples or nquads");
         inv.format = v;
         return std::string();
     }},
    {"--base", true, bit(Command::Import),
     [](Invocation &inv, const std::string &v) {
         inv.base = v;
         return std::string();
     }},
    {"--json", false, EVERY_COMMAND,
     [](Invocation &inv, const std::string &) {
         inv.json = true;
         return std::string();
     }},
    {"--loose", false, bit(Command::Identify),
     [](Invocation &inv, const std::string &) {
         inv.loose = true;
         return std::string();
     }},
    {"--reverse", false, bit(Command::Props) | bit(Command::Put) | bit(Command::Remove),
     [](Invocation &inv, const std::string &) {
         inv.reverse = true;
         return std::string();
     }},
    {"--resource", false, bit(Command::Put) | bit(Command::Remove),
     [](Invocation &inv, const std::string &) {
         if (inv.valueKind == ValueKind::Integer)
             return std::string("--resource and --integer exclude each other");
         if (inv.literalGiven)
             return std::string("--literal, --resource and --integer exclude each other");
         inv.valueKind = ValueKind::Resource;
         return std::string();
     }},
    {"--integer", false, bit(Command::Put) | bit(Command::Remove),
     [](Invocation &inv, const std::string &) {
         if (inv.valueKind == ValueKind::Resource)
             return std::string("--resource and --integer exclude each other");
         if (inv.literalGiven)
             return std::string("--literal, --resource and --integer exclude each other");
         inv.valueKind = ValueKind::Integer;
         return std::string();
     }},
    {"--author", false, bit(Command::Set),
     [](Invocation &inv, const std::string &) {
         inv.authors = true;
         return std::string();
     }},
    {"--if-unchanged", true, bit(Command::Set),
     [](Invocation &inv, const std::string &v) {
         inv.ifUnchanged = true;
         inv.unchangedValues.push_back(v);
         return std::string();
     }},
    {"--label", false, bit(Command::Restrictions),
     [](Invocation &inv, const std::string &) { return applyRestrictionFlag(inv, "--label"); }},
    {"--comment", false, bit(Command::Restrictions),
     [](Invocation &inv, const std::string &) { return applyRestrictionFlag(inv, "--comment"); }},
    {"--all-values-from", false, bit(Command::Restrictions),
     [](Invocation &inv, const std::string &) { return applyRestrictionFlag(inv, "--all-values-from"); }},
    {"--min-cardinality", false, bit(Command::Restrictions),
     [](Invocation &inv, const std::string &) { return applyRestrictionFlag(inv, "--min-cardinality"); }},
    {"--max-cardinality", false, bit(Command::Restrictions),
     [](Invocation &inv, const std::string &) { return applyRestrictionFlag(inv, "--max-cardinality"); }},
};

const OptionInfo *findOption(const std::string &name)
{
    for (const OptionInfo &info : optionInfos)
        if (name == info.name)
            return &info;
    return nullptr;
}

struct GivenOption {
    const OptionInfo *info;
    std::string value;
};

ParseOutcome failed(ParseOutcome outcome, std::string error)
{
    outcome.error = std::move(error);
    return outcome;
}

// The checks that need the command and all of its operands.
std::string checkOperands(Invocation &invocation)
{
    const CommandInfo &info = infoOf(invocation.command);
    size_t count = invocation.operands.size();
    if (count < info.minOperands)
        return std::string(info.name) + ": too few arguments";
    if (count > info.maxOperands)
        return std::string(info.name) + ": too many arguments";
    bool statement = invocation.command == Command::Put || invocation.command == Command::Remove;
    if (statement && invocation.reverse && invocation.valueKind != ValueKind::Resource)
        return std::string(info.name) + ": --reverse needs --resource (the value becomes the subject)";
    if (invocation.command == Command::Put && invocation.valueKind == ValueKind::Literal &&
        !invocation.literalGiven && looksLikeUri(invocation.operands[2]))
        return "put: the value '" + invocation.operands[2] +
               "' looks like a URI: give --resource to link to it, or --literal to store it as text";
    if (invocation.command == Command::Set && !invocation.authors) {
        if (count < 3)
            return "set: give dc:title and its value, or --author and the names";
        const std::string &property = invocation.operands[1];
        if (property != "dc:title" && property != "http://purl.org/dc/elements/1.1/title")
            return "set: only dc:title can be set, or the authors with --author";
    }
    if (invocation.command == Command::Export && invocation.operands.empty() == invocation.folder.empty())
        return "export: give either resources or --folder DIR";
    if (statement && invocation.valueKind == ValueKind::Integer &&
        !parseWholeNumber(invocation.operands[2], INT_MIN, INT_MAX, invocation.integerValue))
        return std::string(info.name) + ": the value is not a whole number within 32 bits";
    return "";
}

} // namespace

const std::vector<RestrictionColumn> &restrictionColumns()
{
    static const std::vector<RestrictionColumn> columns = {
        {VL_RESTRICTION_ALL_VALUES_FROM, "--all-values-from", "allValuesFrom"},
        {VL_RESTRICTION_COMMENT, "--comment", "comment"},
        {VL_RESTRICTION_LABEL, "--label", "label"},
        {VL_RESTRICTION_MAX_CARDINALITY, "--max-cardinality", "maxCardinality"},
        {VL_RESTRICTION_MIN_CARDINALITY, "--min-cardinality", "minCardinality"},
    };
    return columns;
}

std::vector<Command> allCommands()
{
    std::vector<Command> commands;
    for (const CommandInfo &info : commandInfos)
        commands.push_back(info.command);
    return commands;
}

std::vector<std::string> optionsOf(Command command)
{
    std::vector<std::string> names;
    for (const OptionInfo &info : optionInfos)
        if (info.commands & bit(command))
            names.push_back(info.name);
    names.insert(names.end(), {"--help", "--version"});
    if (command == Command::Ls)
        names.push_back("-R");
    return names;
}

const char *commandName(Command command)
{
    return command == Command::None ? "" : infoOf(command).name;
}

ParseOutcome parseCommandLine(const std::vector<std::string> &arguments)
{
    ParseOutcome outcome;
    Invocation &invocation = outcome.invocation;
    std::vector<GivenOption> given;
    bool optionsEnded = false;
    bool helpCommand = false;

    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-' && !looksLikeNegativeNumber(arg);
        if (!isOption) {
            if (invocation.command != Command::None) {
                invocation.operands.push_back(arg);
            } else if (!helpCommand && arg == "help") {
                helpCommand = true;
                invocation.help = true;
            } else if (const CommandInfo *info = findCommand(arg)) {
                invocation.command = info->command;
            } else {
                return failed(outcome, "unknown command '" + arg + "'");
            }
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            invocation.help = true;
            continue;
        }
        if (arg == "--version" || arg == "-V") {
            invocation.version = true;
            continue;
        }
        if (arg == "--help-man" || arg == "--help-bash") {
            invocation.helpFormat = arg.substr(7);
            continue;
        }
        if (arg == "-R") {
            given.push_back({findOption("--recursive"), ""});
            continue;
        }
        // Only the part before "=" is ever repeated in a message: what follows
        // might be a secret typed in the wrong place.
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        if (name == "--password" || name == "-p")
            return failed(outcome, "the password is never taken from the command line: "
                                   "set VESMER_PASSWORD or use --password-file FILE");
        const OptionInfo *info = findOption(name);
        if (!info)
            return failed(outcome, "unknown option " + name);
        std::string value;
        if (info->takesValue) {
            if (equals != std::string::npos)
                value = arg.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return failed(outcome, name + " needs a value");
        } else if (equals != std::string::npos) {
            return failed(outcome, name + " takes no value");
        }
        given.push_back({info, value});
    }

    if (invocation.help || invocation.version || !invocation.helpFormat.empty())
        return outcome;
    if (invocation.command == Command::None)
        return failed(outcome, "no command given");
    for (const GivenOption &option : given) {
        if (!(option.info->commands & bit(invocation.command)))
            return failed(outcome, std::string(option.info->name) + " is not an option of " +
                                       commandName(invocation.command));
        std::string error = option.info->apply(invocation, option.value);
        if (!error.empty())
            return failed(outcome, error);
    }
    std::string error = checkOperands(invocation);
    if (!error.empty())
        return failed(outcome, error);
    return outcome;
}

} // namespace cli
