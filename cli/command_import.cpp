// command_import.cpp - `vesmer import FILE|-`: the statements of an
// N-Triples, N-Quads or Turtle file, read and checked whole, then added in
// batches. Each batch is one insert command, which the server applies in one
// transaction, so a refused batch leaves nothing of itself behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "commands.h"
#include "cursor_reading.h"
#include "import_terms.h"
#include "platform.h"

namespace cli {

namespace {

const size_t BATCH_SIZE = 500;

std::string addedBefore(size_t added)
{
    return added == 0 ? std::string("nothing was added")
                      : "the " + std::to_string(added) + " statements before its batch were added";
}

std::string pattern(const ImportStatement &statement)
{
    return " (" + statement.subject + " " + statement.property + " " + statement.object + ")";
}

struct Importer {
    Session &session;
    RdfdbConnection *connection;
    const Printing &printing;
    std::string source; // the file's name, or "stdin"
    size_t added = 0;   // sent and acknowledged, new or not
    size_t present = 0; // of those, already in the database before
    Failure failure;

    // After a refused batch: the first of its statements the server refuses
    // on its own, asked with a select that changes nothing.
    const ImportStatement *refusedStatement(const ImportStatement *begin, const ImportStatement *end)
    {
        for (const ImportStatement *statement = begin; statement != end; ++statement) {
            std::string probe = "select " + statement->subject + " from " + session.settings().database +
                                " where" + pattern(*statement);
            if (RDFDB_Query(connection, probe.c_str(), 2, nullptr) != VL_OK)
                return statement;
        }
        return nullptr;
    }

    bool send(const ImportStatement *begin, const ImportStatement *end)
    {
        size_t there = 0;
        int code = VL_OK;
        for (const ImportStatement *statement = begin; code == VL_OK && statement != end; ++statement) {
            bool held = false;
            if (!statement->hasBlankNode)
                code = probe(*statement, held);
            there += held ? 1 : 0;
        }
        if (code == VL_OK) {
            std::string command = "insert into " + session.settings().database;
            for (const ImportStatement *statement = begin; statement != end; ++statement)
                command += pattern(*statement);
            code = RDFDB_Query(connection, command.c_str(), 2, nullptr);
        }
        if (code > 0 && code != RDFDB_E_NO_MORE_RESULTS) {
            // The connection failed: the general explanation says how;
            // what was added before it is told here.
            failure = libraryFailure("", code);
            if (added > 0)
                std::fprintf(stderr, "vesmer: %s: %zu statements were added before the connection failed\n",
                             source.c_str(), added);
            return false;
        }
        if (code != VL_OK) {
            failure = libraryFailure("", code);
            std::string lines =
                "lines " + std::to_string(begin->line) + " to " + std::to_string((end - 1)->line);
            const ImportStatement *refused = refusedStatement(begin, end);
            if (refused)
                lines = "line " + std::to_string(refused->line);
            std::string reason = failure.firstText;
            if (!failure.secondText.empty())
                reason += (reason.empty() ? "" : ": ") + failure.secondText;
            failure.explanation = source + " " + lines + ": the server refused the statement" +
                                  (reason.empty() ? "" : " (" + reason + ")") + "; " + addedBefore(added);
            failure.firstText.clear();
            failure.secondText.clear();
            return false;
        }
        added += static_cast<size_t>(end - begin);
        present += there;
        if (printing.showProgress)
            std::fprintf(stderr, "\r%zu statements added", added);
        return true;
    }

    // Whether the database holds the statement, asked with a select that
    // changes nothing. A refusal of the question counts as not held (the
    // insert then gets the server's answer); a failed connection is returned.
    int probe(const ImportStatement &statement, bool &held)
    {
        std::string question = "select " + statement.subject + " from " + session.settings().database +
                               " where" + pattern(statement);
        int count = 0;
        Data *row = nullptr;
        int code = RDFDB_QueryOpen(connection, question.c_str(), 2, &count, &row);
        if (code != VL_OK)
            return code < 0 ? VL_OK : code;
        VL_DestroyDataArray(row, count);
        for (;;) {
            int columns = 0;
            Data *values = nullptr;
            code = RDFDB_QueryNext(connection, &columns, &values);
            if (code != VL_OK)
                break;
            VL_DestroyDataArray(values, columns);
            held = true;
        }
        RDFDB_QueryClose(connection);
        return code == RDFDB_E_NO_MORE_RESULTS || code < 0 ? VL_OK : code;
    }
};

struct FileCloser {
    void operator()(std::FILE *file) const
    {
        if (file && file != stdin)
            std::fclose(file);
    }
};

rdf::ReadSettings readSettings(const Invocation &invocation, const std::string &name, bool fromStdin)
{
    rdf::ReadSettings settings;
    settings.syntax = fromStdin ? rdf::Syntax::Turtle : rdf::syntaxOfName(name);
    if (!invocation.format.empty())
        rdf::syntaxNamed(invocation.format, settings.syntax);
    settings.baseUri = !invocation.base.empty() ? invocation.base : fromStdin ? "" : rdf::fileBaseUri(name);
    settings.blankPrefix = rdf::freshBlankPrefix();
    return settings;
}

} // namespace

Outcome runImport(const Invocation &invocation, Session &session, const Printing &printing)
{
    const std::string &name = invocation.operands[0];
    bool fromStdin = name == "-";
    const std::string source = fromStdin ? "stdin" : name;
    std::unique_ptr<std::FILE, FileCloser> file(fromStdin ? stdin : openForReading(name));
    Failure failure;
    if (!file) {
        failure.explanation = "cannot open '" + name + "' to import it: " + std::strerror(errno);
        failure.exitCode = EXIT_CODE_USAGE;
        return failedOutcome(failure);
    }

    // The whole file first: a refused file adds nothing.
    std::vector<ImportStatement> statements;
    std::string refusal;
    std::string error;
    bool parsed = rdf::readRdf(
        readSettings(invocation, name, fromStdin),
        [&](char *buffer, size_t size) { return std::fread(buffer, 1, size, file.get()); },
        [&](const rdf::Statement &statement) {
            ImportStatement converted;
            if (!importStatementOf(statement, converted, refusal))
                return false;
            statements.push_back(std::move(converted));
            return true;
        },
        error);
    if (std::ferror(file.get())) {
        // A folder or an unreadable file reads as nothing; that is no empty import.
        failure.explanation = "cannot read '" + name + "'; nothing was added";
        return failedOutcome(failure);
    }
    if (!parsed || !refusal.empty()) {
        failure.explanation = source + ": " + (refusal.empty() ? error : refusal) + "; nothing was added";
        return failedOutcome(failure);
    }

    RdfdbConnection *connection = session.rdfdb(failure);
    if (!connection || !session.metadata(failure))
        return failedOutcome(failure);
    Importer importer{session, connection, printing, source, 0, 0, {}};
    bool sent = true;
    for (size_t at = 0; sent && at < statements.size(); at += BATCH_SIZE) {
        const ImportStatement *begin = statements.data() + at;
        sent = importer.send(begin, begin + std::min(BATCH_SIZE, statements.size() - at));
    }
    if (printing.showProgress && importer.added > 0)
        std::fputs("\r\033[K", stderr);
    if (!sent)
        return failedOutcome(importer.failure);
    Outcome outcome;
    outcome.printsTable = false;
    std::string summary = std::to_string(importer.added - importer.present) + " statements added";
    if (importer.present > 0)
        summary += ", " + std::to_string(importer.present) + " were there already";
    printing.output->write(summary + "\n");
    return outcome;
}

} // namespace cli
