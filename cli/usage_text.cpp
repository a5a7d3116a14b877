// usage_text.cpp - the help texts of `vesmer`.
#include "usage_text.h"

namespace cli {

namespace {

struct CommandHelp {
    Command command;
    const char *synopsis;
    const char *description;
};

const CommandHelp commandHelps[] = {
    {Command::Get, "vesmer get FILE-OR-URI PATH...",
     "Prints the values of each path expression (such as dc:title or\n"
     "dc:creator/dc:title), evaluated from the record of FILE. The file is\n"
     "identified by the {LUID...} marker in its name (the file need not exist);\n"
     "an argument without a marker is taken as a URI as it is (luid:4711).\n"},
    {Command::Identify, "vesmer identify [--loose] FILE...",
     "Prints the identifier that the {LUID...} marker in each file's name gives,\n"
     "empty for a name without a marker; no server is asked.\n"
     "  --loose  for a name without a marker, asks the server for the records\n"
     "           that its {album=..} {artist=..} {title=..} {track=..}\n"
     "           {freedbid=..} tags select, most hits first.\n"},
    {Command::Props, "vesmer props [--reverse] URI",
     "Prints the statements whose subject is URI: property, value, the kind of\n"
     "value (literal, integer, resource) and, for a resource, its rdf:type.\n"
     "  --reverse  the statements whose object is URI; the value is their subject.\n"},
    {Command::Put, "vesmer put [--resource | --integer] [--reverse] URI PROPERTY VALUE",
     "Adds the statement (URI PROPERTY VALUE). VALUE is a literal unless\n"
     "--resource or --integer says otherwise.\n"
     "  --reverse  adds (VALUE PROPERTY URI) instead; needs --resource.\n"},
    {Command::Remove, "vesmer remove [--resource | --integer] [--reverse] URI PROPERTY VALUE",
     "Removes the statement (URI PROPERTY VALUE), the value read as for put.\n"
     "  --reverse  removes (VALUE PROPERTY URI) instead; needs --resource.\n"},
    {Command::Instances, "vesmer instances CLASS",
     "Prints every resource whose rdf:type is CLASS (a full URI).\n"},
    {Command::Restrictions,
     "vesmer restrictions [--label] [--comment] [--all-values-from]\n"
     "                    [--min-cardinality] [--max-cardinality] CLASS",
     "Prints the properties that CLASS restricts through OWL restrictions,\n"
     "with the chosen columns of each property's own statements.\n"},
    {Command::Query, "vesmer query 'COMMAND'",
     "Sends COMMAND to the server as it is (for example\n"
     "'select ?t from foo where (<luid:1> <dc:title> ?t)') and prints the\n"
     "reply's rows; a select's header row names the columns.\n"},
    {Command::Ls, "vesmer ls [FOLDER]",
     "Prints the details view that Explorer shows for FOLDER (default: the\n"
     "current folder) with the Vesmer columns: each entry's name, its\n"
     "\"Vesmer Title\" (the dc:title values) and \"Vesmer Author\" (the\n"
     "dc:creator/dc:title values), several values joined by \",\". Entries\n"
     "without a {LUID...} marker have empty cells.\n"},
    {Command::Faces, "vesmer faces",
     "Windows only. Prints, for each file type that Colvane's property handler\n"
     "is set to serve, which face shows the Vesmer values there, as the\n"
     "registry says: \"property handler\", \"property handler, chained to\n"
     "{CLSID}\" (the type's previous handler still answers its other\n"
     "properties) or \"Properties tab only\" (another handler kept the type;\n"
     "the Vesmer tab of the file's Properties shows the values). Windows 10 and\n"
     "11 may use their own handler for some media types whatever the registry\n"
     "says; the tab works for every type. No server is asked.\n"},
};

const char COMMON_OPTIONS[] = "Connection (the defaults are those of the Explorer columns):\n"
                              "  --host HOST           server host name or address (127.0.0.1)\n"
                              "  --port PORT           server port (7001)\n"
                              "  --db NAME             database name (foo)\n"
                              "  --user NAME           user name (admin)\n"
                              "  --password-file FILE  read the password from the first line of FILE\n"
                              "The password comes from --password-file or the environment variable\n"
                              "VESMER_PASSWORD (empty when neither is set), never from the command line.\n"
                              "\n"
                              "Output: an aligned table on a terminal, tab-separated lines otherwise\n"
                              "(TAB, LF, CR and \\ in values written as \\t \\n \\r \\\\).\n"
                              "  --json                an array of objects, one per row\n"
                              "  -h, --help            this help\n"
                              "\n"
                              "Exit status: 0 on success, 1 when the operation failed (the library's\n"
                              "message and the server's texts go to stderr), 2 for bad arguments.\n";

const CommandHelp *findHelp(Command command)
{
    for (const CommandHelp &help : commandHelps)
        if (help.command == command)
            return &help;
    return nullptr;
}

} // namespace

std::string synopsis(Command command)
{
    const CommandHelp *help = findHelp(command);
    if (help)
        return std::string("usage: ") + help->synopsis + "\n";
    return "usage: vesmer [OPTIONS] COMMAND [ARGUMENTS]   (vesmer --help lists the commands)\n";
}

std::string helpText(Command command)
{
    const CommandHelp *help = findHelp(command);
    if (help)
        return std::string("usage: ") + help->synopsis + "\n\n" + help->description + "\n" + COMMON_OPTIONS;

    std::string text = "usage: vesmer [OPTIONS] COMMAND [ARGUMENTS]\n"
                       "\n"
                       "Reads and changes the Vesmer metadata of media files in an RDFDB server.\n"
                       "\n"
                       "Commands:\n";
    for (const CommandHelp &entry : commandHelps) {
        std::string first(entry.synopsis);
        text += "  " + first.substr(0, first.find('\n')) + "\n";
    }
    text += "\n'vesmer COMMAND --help' (or 'vesmer help COMMAND') describes one command.\n\n";
    text += COMMON_OPTIONS;
    return text;
}

} // namespace cli
