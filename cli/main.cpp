// main.cpp - `vesmer`, the command line of VesmerLib: reads the arguments,
// runs the command through the library's exported interface and prints
// its rows.
#include <cstdio>
#include <exception>
#include <new>

#include "command_line.h"
#include "commands.h"
#include "platform.h"
#include "table_format.h"
#include "usage_text.h"
#include "vesmerlib.h"

namespace {

const int EXIT_CODE_FAILURE = 1;
const int EXIT_CODE_USAGE = 2;

void write(std::FILE *stream, const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

int runProgram(const std::vector<std::string> &arguments)
{
    cli::ParseOutcome parsed = cli::parseCommandLine(arguments);
    const cli::Invocation &invocation = parsed.invocation;
    if (!parsed.error.empty()) {
        write(stderr, "vesmer: " + parsed.error + "\n" + cli::synopsis(invocation.command) + "Try 'vesmer " +
                          (invocation.command == cli::Command::None
                               ? std::string("--help")
                               : std::string(cli::commandName(invocation.command)) + " --help") +
                          "'.\n");
        return EXIT_CODE_USAGE;
    }
    if (invocation.help) {
        write(stdout, cli::helpText(invocation.command));
        return 0;
    }

    int code = VL_Init();
    if (code != VL_OK) {
        write(stderr, cli::describeFailure(cli::libraryFailure("cannot start the socket layer", code)));
        return EXIT_CODE_FAILURE;
    }
    std::string password;
    cli::environmentVariable("VESMER_PASSWORD", password);
    cli::Outcome outcome;
    {
        cli::Session session(invocation.connection, password);
        outcome = cli::runCommand(invocation, session);
    }
    VL_Deinit();

    if (!outcome.ok) {
        write(stderr, cli::describeFailure(outcome.failure));
        return EXIT_CODE_FAILURE;
    }
    if (outcome.printsTable) {
        cli::OutputStyle style = invocation.json           ? cli::OutputStyle::Json
                                 : cli::stdoutIsTerminal() ? cli::OutputStyle::Aligned
                                                           : cli::OutputStyle::TabSeparated;
        write(stdout, cli::formatTable(outcome.table, style));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    cli::prepareConsole();
    try {
        return runProgram(cli::programArguments(argc, argv));
    } catch (const std::bad_alloc &) {
        write(stderr, "vesmer: out of memory\n");
        return EXIT_CODE_FAILURE;
    } catch (const std::exception &error) {
        write(stderr, std::string("vesmer: ") + error.what() + "\n");
        return EXIT_CODE_FAILURE;
    }
}
