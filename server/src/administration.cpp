// Dump, restore and backup as commands of the protocol.
#include "administration.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "status.h"
#include "store_transfer.h"

namespace rdfdbd {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Runs of blanks separate words and yield no empty ones, so the word counts tested in
// runAdministration do not depend on spacing.
std::vector<std::string> wordsOf(std::string_view line)
{
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        if (isBlank(line[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < line.size() && !isBlank(line[end]))
            ++end;
        words.emplace_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// Packs three bytes into 24 bits and writes them as four digits of 6 bits each, with '=' for the
// digits that missing bytes leave over. The single byte 0x4D gives 19, 16 and two pads: "TQ==".
// The line carries its own LF.
std::string base64Line(const unsigned char *bytes, size_t size)
{
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string line;
    for (size_t i = 0; i < size; i += 3) {
        const unsigned value =
            (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) | (i + 2 < size ? bytes[i + 2] : 0);
        line += digits[(value >> 18) & 63];
        line += digits[(value >> 12) & 63];
        line += i + 1 < size ? digits[(value >> 6) & 63] : '=';
        line += i + 2 < size ? digits[value & 63] : '=';
    }
    return line + "\n";
}

// The copy goes to a file of the server's own choosing, read back into the
// reply and removed.
void streamBackup(TripleStore &store, const std::function<void(std::string_view line)> &writeLine)
{
    std::string path = (std::filesystem::temp_directory_path() / "rdfdbd-backup-XXXXXX").string();
    // mkstemp replaces the X's in path itself and creates the file, so the name is taken from here
    // on. Only the name is needed, and the descriptor is closed right away.
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0)
        throw ProtocolError(STATUS_SERVER, "backup failed", "no temporary file");
    close(descriptor);
    // Removes the file on every way out, including an exception from the backup or from writeLine.
    // It is declared before file, so the stream is closed first and the unlink follows.
    struct Remover {
        std::string path;
        ~Remover()
        {
            unlink(path.c_str());
        }
    } remover{path};
    backupStore(store, path);
    std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(path.c_str(), "rb"), fclose);
    if (!file)
        throw ProtocolError(STATUS_SERVER, "backup failed", "cannot read the copy");
    // 57 is a multiple of 3, so full lines have no padding and '=' can appear only in a shorter
    // last one.
    unsigned char bytes[57]; // 76 base64 digits a line
    size_t got;
    while ((got = fread(bytes, 1, sizeof bytes, file.get())) > 0)
        writeLine(base64Line(bytes, got));
}

// The whole text is parsed before the store is touched, so a syntax error in its last line
// restores nothing. With no blank prefix set, blank node labels keep the names they have in the
// text.
void restoreInto(TripleStore &store, const std::string &database, std::string_view text)
{
    rdf::ReadSettings settings;
    settings.syntax = rdf::Syntax::NTriples;
    std::vector<rdf::Statement> statements;
    std::string error;
    const bool read = rdf::readRdfText(settings, text, statements, error);
    if (!read)
        throw ProtocolError(STATUS_SYNTAX, "restore cannot read its statements", error);
    restoreStatements(store, database, statements);
}

} // namespace

// Looks at the first word only, and as a whole: "dump" and "dump x" match, "dumped" does not. A
// true result says nothing about the arguments, which runAdministration checks.
bool isAdministration(std::string_view command)
{
    size_t at = 0;
    while (at < command.size() && isBlank(command[at]))
        ++at;
    // After blanks alone, at equals the size, which compare accepts; it then compares an empty
    // piece and finds no match.
    for (std::string_view word :
         {std::string_view("dump"), std::string_view("restore"), std::string_view("backup")})
        if (command.compare(at, word.size(), word) == 0 &&
            (at + word.size() == command.size() || isBlank(command[at + word.size()])))
            return true;
    return false;
}

void runAdministration(std::string_view command, StorePool &stores,
                       const std::function<void(std::string_view line)> &writeLine)
{
    // The words stand on the first line that holds any; what follows that
    // line is a restore's statements.
    while (!command.empty() && isBlank(command.front()))
        command.remove_prefix(1);
    // Without an LF, end is npos and substr takes the whole command as the word line.
    const size_t end = command.find('\n');
    const std::vector<std::string> words = wordsOf(command.substr(0, end));
    if (words.empty())
        throw ProtocolError(STATUS_SYNTAX, "expected dump, backup or restore", "");
    // The lease is held until the function returns, so the store stays borrowed while all the
    // reply lines are written.
    StorePool::Lease store = stores.acquire();
    try {
        if (words[0] == "dump" && words.size() <= 2) {
            // Without a name, dumpStore gets an empty optional instead of an empty string.
            dumpStore(*store, words.size() == 2 ? std::optional<std::string>(words[1]) : std::nullopt,
                      writeLine);
        } else if (words[0] == "backup" && words.size() == 1) {
            streamBackup(*store, writeLine);
        } else if (words.size() >= 4 && words[1] == "prepare" &&
                   (words[2] == "new" || words[2] == "replace")) {
            prepareRestore(*store, std::vector<std::string>(words.begin() + 3, words.end()),
                           words[2] == "replace");
        } else if (words.size() == 3 && words[1] == "into") {
            // The statements start right after the first LF. If that LF is the last byte, substr
            // yields an empty text, which readRdfText accepts as holding no statements.
            restoreInto(*store, words[2], end == std::string_view::npos ? "" : command.substr(end + 1));
        } else {
            throw ProtocolError(STATUS_SYNTAX,
                                "expected dump [NAME], backup, restore prepare new|replace NAME... "
                                "or restore into NAME",
                                words[0]);
        }
    } catch (const StoreUnavailable &error) {
        // Turns the store's own exception into a ProtocolError with a server status, the form in
        // which the other failures here are reported.
        throw ProtocolError(STATUS_SERVER, "store unavailable", error.what());
    }
}

} // namespace rdfdbd
