// main.cpp - `vesmer`, the command line of VesmerLib: reads the arguments
// and the settings, runs the command through the library's exported
// interface and prints its rows.
#include <cstdio>
#include <exception>
#include <new>

#include "command_line.h"
#include "common/memory.h"
#include "commands.h"
#include "connect_failure.h"
#include "help_formats.h"
#include "output.h"
#include "platform.h"
#include "settings.h"
#include "table_format.h"
#include "usage_text.h"
#include "version.h"
#include "vesmerlib.h"

namespace {

using cli::EXIT_CODE_FAILURE;
using cli::EXIT_CODE_USAGE;

void tell(const std::string &text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

int usageError(const std::string &message)
{
    tell("vesmer: " + message + "\n");
    return EXIT_CODE_USAGE;
}

// Overwrites a secret before its memory goes back to the heap.
void wipe(std::string &secret)
{
    wipeMemory(&secret[0], secret.size());
    secret.clear();
}

// The first line of the password file; an empty file is the empty password.
bool readPasswordFile(const std::string &path, std::string &password, std::string &error)
{
    std::string text;
    bool isPrivate = false;
    bool missing = false;
    if (!cli::readSettingsFile(path, text, isPrivate, missing, error))
        return false;
    password = text.substr(0, text.find('\n'));
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    wipe(text);
    return true;
}

// The passwords the layers hold are wiped when they go.
struct Layers {
    std::vector<cli::SettingsLayer> list;
    ~Layers()
    {
        for (cli::SettingsLayer &layer : list)
            for (cli::SettingEntry &entry : layer.entries)
                if (entry.key == cli::SETTING_PASSWORD)
                    wipe(entry.value);
    }
};

// Options, environment, config file, registry: the first that holds a
// setting gives it. False with a message printed (exit status 2).
bool gatherSettings(const cli::Invocation &invocation, cli::Settings &settings)
{
    Layers held;
    std::vector<cli::SettingsLayer> &layers = held.list;
    layers.push_back(invocation.connection.given);
    if (!invocation.connection.passwordFile.empty()) {
        std::string password;
        std::string error;
        const std::string &file = invocation.connection.passwordFile;
        if (!readPasswordFile(file, password, error)) {
            usageError("cannot read the password file '" + file + "': " + error);
            return false;
        }
        layers.back().set(cli::SETTING_PASSWORD, password, "--password-file " + file);
        wipe(password);
    }
    layers.push_back(cli::environmentLayer(cli::environmentVariable));

    std::string path = cli::configFilePath();
    std::string text;
    std::string error;
    bool isPrivate = false;
    bool missing = false;
    if (!path.empty() && cli::readSettingsFile(path, text, isPrivate, missing, error)) {
        cli::SettingsLayer file;
        if (!cli::parseConfigFile(text, path, file, error)) {
            usageError(error);
            return false;
        }
        for (const cli::SettingEntry &entry : file.entries)
            if (entry.key == cli::SETTING_PASSWORD && !isPrivate) {
                usageError(entry.source +
                           ": a password is taken only from a file that no one but its owner may read (" +
                           cli::privateFileAdvice(path) + ")");
                return false;
            }
        layers.push_back(file);
        for (cli::SettingEntry &entry : file.entries)
            if (entry.key == cli::SETTING_PASSWORD)
                wipe(entry.value);
        wipe(text);
    } else if (!path.empty() && !missing) {
        usageError("cannot read the config file '" + path + "': " + error);
        return false;
    }
    cli::SettingsLayer registry;
    cli::readRegistrySettings(registry);
    layers.push_back(registry);

    if (!cli::resolveSettings(layers, settings, error)) {
        usageError(error);
        return false;
    }
    return true;
}

cli::Table settingsTable(const cli::Settings &settings)
{
    cli::Table table;
    table.columns = {"setting", "value", "source"};
    for (const std::vector<std::string> &line : cli::describeSettings(settings))
        table.rows.push_back(
            {cli::Cell::ofText(line[0]), cli::Cell::ofText(line[1]), cli::Cell::ofText(line[2])});
    std::string path = cli::configFilePath();
    table.rows.push_back({cli::Cell::ofText("config file"), cli::Cell::ofText(path.empty() ? "none" : path),
                          cli::Cell::ofText("")});
    return table;
}

// What a full disk or a closed pipe on standard output ends the tool with.
int outputFailure(const cli::Output &output)
{
    if (!output.brokenPipe())
        tell("vesmer: cannot write the output: " + output.error() + "\n");
    return EXIT_CODE_FAILURE;
}

int runProgram(const std::vector<std::string> &arguments)
{
    cli::ParseOutcome parsed = cli::parseCommandLine(arguments);
    const cli::Invocation &invocation = parsed.invocation;
    if (!parsed.error.empty()) {
        tell("vesmer: " + parsed.error + "\n" + cli::synopsis(invocation.command) + "Try 'vesmer " +
             (invocation.command == cli::Command::None
                  ? std::string("--help")
                  : std::string(cli::commandName(invocation.command)) + " --help") +
             "'.\n");
        return EXIT_CODE_USAGE;
    }
    cli::Output output;
    std::string text;
    if (invocation.version)
        text = std::string("vesmer ") + VESMER_VERSION + "\n";
    else if (invocation.helpFormat == "man")
        text = cli::manPage();
    else if (invocation.helpFormat == "bash")
        text = cli::bashCompletion();
    else if (invocation.help)
        text = cli::helpText(invocation.command);
    if (!text.empty()) {
        output.write(text);
        return output.failed() ? outputFailure(output) : 0;
    }

    cli::Settings settings;
    if (!gatherSettings(invocation, settings))
        return EXIT_CODE_USAGE;

    cli::Printing printing;
    printing.output = &output;
    printing.style = invocation.json           ? cli::OutputStyle::Json
                     : cli::stdoutIsTerminal() ? cli::OutputStyle::Aligned
                                               : cli::OutputStyle::TabSeparated;
    printing.format.fullUris = invocation.fullUris;
    printing.showProgress = cli::stderrIsTerminal();

    if (invocation.command == cli::Command::Config) {
        output.write(cli::formatTable(settingsTable(settings), printing.style, printing.format));
        return output.failed() ? outputFailure(output) : 0;
    }

    int code = VL_Init();
    if (code != VL_OK) {
        tell(cli::describeFailure(cli::libraryFailure("cannot start the socket layer", code)));
        return EXIT_CODE_FAILURE;
    }
    cli::Outcome outcome;
    {
        cli::Session session(settings);
        wipe(settings.password); // the session has its own copy, wiped once sent
        outcome = cli::runCommand(invocation, session, printing);
    }
    VL_Deinit();
    if (output.failed())
        return outputFailure(output);
    if (!outcome.ok) {
        cli::explainCommandFailure(settings, outcome.failure);
        tell(cli::describeFailure(outcome.failure));
        return outcome.failure.exitCode;
    }
    if (outcome.printsTable)
        output.write(cli::formatTable(outcome.table, printing.style, printing.format));
    if (output.failed())
        return outputFailure(output);
    if (!outcome.note.empty())
        tell("vesmer: " + outcome.note + "\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    cli::prepareConsole();
    try {
        return runProgram(cli::programArguments(argc, argv));
    } catch (const std::bad_alloc &) {
        tell("vesmer: out of memory\n");
        return EXIT_CODE_FAILURE;
    } catch (const std::exception &error) {
        tell(std::string("vesmer: ") + error.what() + "\n");
        return EXIT_CODE_FAILURE;
    }
}
