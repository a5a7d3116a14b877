// help_formats.cpp - the man page and bash completion from the help texts.
#include "help_formats.h"

#include "command_line.h"
#include "usage_text.h"
#include "version.h"

namespace cli {

namespace {

// Plain text as roff: a leading "." or "'" would be a request, "\" an escape.
std::string roff(const std::string &text)
{
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        lineStart = c == '\n';
    }
    return out;
}

std::string firstLines(const std::string &help)
{
    // "usage: SYNOPSIS\n\n": the synopsis ends at the blank line.
    size_t end = help.find("\n\n");
    return help.substr(7, end == std::string::npos ? std::string::npos : end - 7);
}

} // namespace

std::string manPage()
{
    std::string page = ".TH VESMER 1 \"\" \"vesmer " VESMER_VERSION "\" \"User Commands\"\n"
                       ".SH NAME\n"
                       "vesmer \\- read and change the Vesmer metadata of media files\n"
                       ".SH SYNOPSIS\n"
                       ".B vesmer\n"
                       "[OPTIONS] COMMAND [ARGUMENTS]\n"
                       ".SH COMMANDS\n";
    for (Command command : allCommands()) {
        page += ".TP\n.nf\n" + roff(firstLines(helpText(command))) + "\n.fi\n";
        page += ".nf\n" + roff(commandSummary(command)) + ".fi\n";
    }
    page += ".SH OPTIONS AND SETTINGS\n.nf\n" + roff(commonOptionsText()) + ".fi\n";
    page += ".SH SEE ALSO\n"
            "rdfdbd(1); the path language in PATHS.md and the tool's guide in CLI.md,\n"
            "installed with the documentation (" VESMER_DOC_DIR " below the install prefix).\n";
    return page;
}

std::string bashCompletion()
{
    std::string commands;
    std::string cases;
    for (Command command : allCommands()) {
        commands += std::string(commands.empty() ? "" : " ") + commandName(command);
        std::string options;
        for (const std::string &option : optionsOf(command))
            options += (options.empty() ? "" : " ") + option;
        cases += std::string("        ") + commandName(command) + ") options=\"" + options + "\" ;;\n";
    }
    // File names are read one per line (mapfile), so a name with spaces
    // stays one word.
    return "# bash completion for vesmer, made by 'vesmer --help-bash'\n"
           "_vesmer()\n"
           "{\n"
           "    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command='' word options\n"
           "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
           "        case \" " +
           commands +
           " help \" in *\" $word \"*) command=$word; break ;; esac\n"
           "    done\n"
           "    case $previous in\n"
           "        --password-file|--folder) mapfile -t COMPREPLY < <(compgen -f -- \"$current\"); return ;;\n"
           "        --host|--port|--db|--user|--timeout) return ;;\n"
           "    esac\n"
           "    case $command in\n"
           "        '') COMPREPLY=($(compgen -W \"" +
           commands + " help --help --version " +
           [&] {
               std::string common;
               for (const std::string &option : optionsOf(Command::None))
                   common += option + " ";
               return common;
           }() +
           "\" -- \"$current\")); return ;;\n"
           "        help) COMPREPLY=($(compgen -W \"" +
           commands + "\" -- \"$current\")); return ;;\n" + cases +
           "    esac\n"
           "    if [[ $current == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$current\"))\n"
           "    else\n"
           "        mapfile -t COMPREPLY < <(compgen -f -- \"$current\")\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _vesmer vesmer\n";
}

} // namespace cli
