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
    {Command::Get, "vesmer get RESOURCE PATH...",
     "Prints the values of each path expression (such as dc:title or\n"
     "dc:creator/dc:title), evaluated from RESOURCE's record. Says so on\n"
     "stderr when no statement names the resource at all.\n"
     "The path language: " VESMER_PATHS_DOCUMENT ".\n"},
    {Command::Identify, "vesmer identify [--loose] [--any-marker] FILE...",
     "Prints the identifier that the {LUID...} marker in each file's name gives,\n"
     "empty for a name without a marker; no server is asked.\n"
     "  --loose       for a name without a marker, asks the server for the records\n"
     "                that its {album=..} {artist=..} {title=..} {track=..}\n"
     "                {freedbid=..} tags select, most hits first.\n"
     "  --any-marker  takes a marker that holds no number ({LUID}, {LUID 12}) as\n"
     "                the library does, instead of refusing it.\n"},
    {Command::Props, "vesmer props [--reverse] RESOURCE",
     "Prints the statements whose subject is RESOURCE: property, value, the kind\n"
     "of value (literal, integer, resource) and, for a resource, its rdf:type.\n"
     "  --reverse  the statements whose object is RESOURCE; the value is their\n"
     "             subject.\n"},
    {Command::Put,
     "vesmer put [--literal | --resource | --integer] [--reverse]\n"
     "           RESOURCE PROPERTY VALUE",
     "Adds the statement (RESOURCE PROPERTY VALUE). VALUE is a literal unless\n"
     "--resource or --integer says otherwise; a VALUE that looks like a URI\n"
     "(scheme:rest, such as luid:103) needs --literal or --resource, so that a\n"
     "link is never stored as text by mistake.\n"
     "  --reverse  adds (VALUE PROPERTY RESOURCE) instead; needs --resource.\n"},
    {Command::Remove,
     "vesmer remove [--literal | --resource | --integer] [--reverse]\n"
     "              RESOURCE PROPERTY VALUE",
     "Removes the statement (RESOURCE PROPERTY VALUE), the value read as for put.\n"
     "A statement that is not there is told on stderr; the exit status is 0.\n"
     "  --reverse  removes (VALUE PROPERTY RESOURCE) instead; needs --resource.\n"},
    {Command::Set,
     "vesmer set [--if-unchanged VALUE]... RESOURCE dc:title VALUE...\n"
     "       vesmer set [--if-unchanged NAME]... --author RESOURCE NAME...",
     "Replaces every dc:title of RESOURCE by VALUE (several words are joined\n"
     "by spaces into the one title, never split on \",\"; an empty VALUE\n"
     "removes the titles), or, with --author, makes its dc:creator links\n"
     "exactly the artists NAME... (each argument one name; none removes every\n"
     "link). An artist (an mm:Artist) whose dc:title is the name is linked: of\n"
     "several, one already linked, else the one with the smallest URI; a name\n"
     "no artist has gets a new artist urn:uuid:... with that title. No\n"
     "artist's own title is changed. New values are added before the old ones\n"
     "are removed, so a failure between leaves both.\n"
     "  --if-unchanged VALUE  a value the record holds now (repeat it for each):\n"
     "                        when the current titles (or the authors' names)\n"
     "                        are others, nothing is written and the exit\n"
     "                        status is 1.\n"},
    {Command::Instances, "vesmer instances CLASS",
     "Prints every resource whose rdf:type is CLASS (mm:Track or a full URI).\n"},
    {Command::Restrictions,
     "vesmer restrictions [--label] [--comment] [--all-values-from]\n"
     "                    [--min-cardinality] [--max-cardinality] CLASS",
     "Prints the properties that CLASS restricts through OWL restrictions,\n"
     "with the chosen columns of each property's own statements:\n"
     "  --label            its rdfs:label\n"
     "  --comment          its rdfs:comment\n"
     "  --all-values-from  the restriction's owl:allValuesFrom class\n"
     "  --min-cardinality  the restriction's owl:minCardinality\n"
     "  --max-cardinality  the restriction's owl:maxCardinality\n"},
    {Command::Query, "vesmer query 'COMMAND'",
     "Sends COMMAND to the server as it is (for example\n"
     "'select ?t from foo where (<luid:1> <dc:title> ?t)') and prints the\n"
     "reply's rows; a select's header row names the columns.\n"},
    {Command::Ls, "vesmer ls [-R] [FOLDER]",
     "Prints the details view that Explorer shows for FOLDER (default: the\n"
     "current folder) with the Vesmer columns: each entry's name, its\n"
     "\"Vesmer Title\" (the dc:title values) and \"Vesmer Author\" (the\n"
     "dc:creator/dc:title values), several values joined by \",\". Entries\n"
     "without a {LUID...} marker (or with one no URI holds as it is, such as\n"
     "{LUID 12}) have empty cells. An entry whose query fails shows\n"
     "\"(failed)\", the failure is told on stderr, the listing goes on and\n"
     "ends with exit status 1. Folders come first, then files, by name with\n"
     "ASCII letters compared without case. Rows are written as they are\n"
     "known; a terminal shows a progress line for large folders.\n"
     "  -R, --recursive  lists each subfolder too, after its parent (symbolic\n"
     "                   links are not followed).\n"},
    {Command::Config, "vesmer config",
     "Prints the settings in force and where each came from: an option, an\n"
     "environment variable, the config file, the registry (Windows) or the\n"
     "default. The password shows only as set or unset.\n"},
    {Command::Import, "vesmer import [--format F] [--base URI] FILE",
     "Adds the statements of FILE (- reads stdin): N-Triples for a name ending\n"
     "in .nt, N-Quads for .nq (graphs are ignored), Turtle otherwise, or as\n"
     "--format turtle|ntriples|nquads says. Relative IRIs resolve against the\n"
     "file's own URI or --base URI. Blank nodes belong to this import alone:\n"
     "their labels get a prefix of their own, so importing a file twice gives\n"
     "its blank nodes twice. The whole file is read and checked first; a syntax\n"
     "error, or a statement the server could not hand back (a NUL byte, a row\n"
     "wider than a reply line), is refused with its line and nothing is sent.\n"
     "Then batches of 500, each one command the server applies whole or not at\n"
     "all; a refusal stops the import and the batches before it stay. Prints\n"
     "how many statements were added and how many were there already.\n"},
    {Command::Export, "vesmer export [--json] RESOURCE... | --folder DIR",
     "Writes the statements of each RESOURCE (or of each entry of DIR with a\n"
     "marker, not of the files inside its subfolders) as N-Triples, or with\n"
     "--json as JSON; 'vesmer import' reads them back.\n"},
    {Command::Faces, "vesmer faces",
     "Windows only. Prints, for each file type that Colvane's property handler\n"
     "is set to serve, which face shows the Vesmer values there, as the\n"
     "registry says: \"property handler\", \"property handler, chained to\n"
     "{CLSID}\" (the type's previous handler still answers its other\n"
     "properties) or \"Properties tab only\" (another handler kept the type;\n"
     "the Vesmer tab of the file's Properties shows the values), followed by\n"
     "\"(Windows uses its own handler for this type)\" where the system's\n"
     "SystemPropertyHandlers key names the type. Windows 10 and 11 may use\n"
     "their own handler for some other media types whatever the registry\n"
     "says; the tab works for every type. No server is asked.\n"},
};

const char RESOURCE_TEXT[] = "RESOURCE is a file name with a {LUID...} marker (Song {LUID4711}.mp3; only\n"
                             "the name counts, and the file need not exist), a URI (http://...) or luid:N.\n"
                             "\n";

const char COMMON_OPTIONS[] = "Connection (each setting from the first of: option, environment variable,\n"
                              "config file, registry on Windows, default; 'vesmer config' shows them):\n"
                              "  --host HOST           server host name or address (VESMER_HOST; 127.0.0.1)\n"
                              "  --port PORT           server port (VESMER_PORT; 7001)\n"
                              "  --db NAME             database name (VESMER_DB; foo)\n"
                              "  --user NAME           user name (VESMER_USER; admin)\n"
                              "  --password-file FILE  read the password from the first line of FILE\n"
                              "  --timeout SECONDS     longest wait to connect or for each reply\n"
                              "                        (VESMER_TIMEOUT; 30; 0 waits for ever)\n"
                              "The password comes from --password-file, VESMER_PASSWORD or the config\n"
                              "file (only when no one but its owner may read it), never from the command\n"
                              "line. Config file: $XDG_CONFIG_HOME/vesmer/config (~/.config/vesmer/config),\n"
                              "%APPDATA%\\Vesmer\\config on Windows, with lines such as 'host = db1'\n"
                              "(keys host, port, db, user, password, timeout).\n"
                              "\n"
                              "Output: an aligned table on a terminal, tab-separated lines otherwise\n"
                              "(TAB, LF, CR and \\ in values written as \\t \\n \\r \\\\); other bytes as\n"
                              "they are. Known namespaces are shortened (dc:title).\n"
                              "  --json                an array of objects, one per row\n"
                              "  --full-uris           resource names whole, without prefixes\n"
                              "  -h, --help            this help\n"
                              "  -V, --version         the version\n"
                              "\n"
                              "Exit status: 0 on success, 1 when the operation failed, 2 for bad\n"
                              "arguments or settings (nothing was sent), 3 when the server cannot be\n"
                              "reached, refuses the login or stops answering.\n";

const CommandHelp *findHelp(Command command)
{
    for (const CommandHelp &help : commandHelps)
        if (help.command == command)
            return &help;
    return nullptr;
}

} // namespace

std::string commandSummary(Command command)
{
    const CommandHelp *help = findHelp(command);
    return help ? help->description : "";
}

std::string commonOptionsText()
{
    return std::string(RESOURCE_TEXT) + COMMON_OPTIONS;
}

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
    if (help) {
        bool takesResource = std::string(help->synopsis).find("RESOURCE") != std::string::npos;
        return std::string("usage: ") + help->synopsis + "\n\n" + help->description + "\n" +
               (takesResource ? RESOURCE_TEXT : "") + COMMON_OPTIONS;
    }

    std::string text = "usage: vesmer [OPTIONS] COMMAND [ARGUMENTS]\n"
                       "\n"
                       "Reads and changes the Vesmer metadata of media files in an RDFDB server.\n"
                       "\n"
                       "Commands:\n";
    for (const CommandHelp &entry : commandHelps) {
        std::string lines(entry.synopsis);
        for (size_t start = 0, end = 0; start < lines.size(); start = end + 1) {
            end = lines.find('\n', start);
            if (end == std::string::npos)
                end = lines.size();
            text += "  " + lines.substr(start, end - start) + "\n";
        }
    }
    text += "\n'vesmer COMMAND --help' (or 'vesmer help COMMAND') describes one command.\n"
            "Path expressions (get): " VESMER_PATHS_DOCUMENT ".\n\n";
    text += RESOURCE_TEXT;
    text += COMMON_OPTIONS;
    return text;
}

} // namespace cli
