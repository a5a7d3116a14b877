// command_import.cpp - `vesmer import FILE|-`: statements from N-Triples or
// Turtle, added in batches. Each batch is one insert command, which the
// server applies in one transaction, so a refused batch leaves nothing of
// itself behind.
#include <cstdio>
#include <memory>

#include "commands.h"
#include "cursor_reading.h"
#include "platform.h"
#include "rdf_reading.h"

namespace cli {

namespace {

const size_t BATCH_SIZE = 500;

std::string addedBefore(size_t added)
{
    return added == 0 ? std::string("nothing was added")
                      : "the " + std::to_string(added) + " statements before its batch were added";
}

struct Importer {
    Session &session;
    RdfdbConnection *connection;
    const Printing &printing;
    std::string source; // the file's name, or "stdin"
    std::vector<ReadStatement> batch;
    size_t added = 0;
    Failure failure;
    bool failed = false;

    std::string pattern(const ReadStatement &statement) const
    {
        return " (" + statement.subject + " " + statement.property + " " + statement.object + ")";
    }

    // After a refused batch: the first of its statements the server refuses
    // on its own, asked with a select that changes nothing.
    const ReadStatement *refusedStatement()
    {
        for (const ReadStatement &statement : batch) {
            std::string probe = "select " + statement.subject + " from " + session.settings().database +
                                " where" + pattern(statement);
            if (RDFDB_Query(connection, probe.c_str(), 2, nullptr) != VL_OK)
                return &statement;
        }
        return nullptr;
    }

    bool flush()
    {
        if (batch.empty())
            return true;
        std::string command = "insert into " + session.settings().database;
        for (const ReadStatement &statement : batch)
            command += pattern(statement);
        int code = RDFDB_Query(connection, command.c_str(), 2, nullptr);
        if (code != VL_OK) {
            failure = libraryFailure("", code);
            std::string lines =
                "lines " + std::to_string(batch.front().line) + " to " + std::to_string(batch.back().line);
            if (code != VL_E_NETWORK) {
                const ReadStatement *refused = refusedStatement();
                if (refused)
                    lines = "line " + std::to_string(refused->line);
            }
            if (code != VL_E_NETWORK) {
                std::string reason = failure.firstText;
                if (!failure.secondText.empty())
                    reason += (reason.empty() ? "" : ": ") + failure.secondText;
                failure.explanation = source + " " + lines + ": the server refused the statement" +
                                      (reason.empty() ? "" : " (" + reason + ")") + "; " + addedBefore(added);
                failure.firstText.clear();
                failure.secondText.clear();
            }
            failed = true;
            return false;
        }
        added += batch.size();
        batch.clear();
        if (printing.showProgress)
            std::fprintf(stderr, "\r%zu statements added", added);
        return true;
    }

    bool take(const ReadStatement &statement)
    {
        batch.push_back(statement);
        return batch.size() < BATCH_SIZE || flush();
    }
};

struct FileCloser {
    void operator()(std::FILE *file) const
    {
        if (file && file != stdin)
            std::fclose(file);
    }
};

} // namespace

Outcome runImport(const Invocation &invocation, Session &session, const Printing &printing)
{
    const std::string &name = invocation.operands[0];
    bool fromStdin = name == "-";
    std::unique_ptr<std::FILE, FileCloser> file(fromStdin ? stdin : openForReading(name));
    Failure failure;
    if (!file) {
        failure.explanation = "cannot open '" + name + "' to import it";
        failure.exitCode = EXIT_CODE_USAGE;
        return failedOutcome(failure);
    }
    RdfdbConnection *connection = session.rdfdb(failure);
    if (!connection || !session.metadata(failure))
        return failedOutcome(failure);

    Importer importer{session, connection, printing, fromStdin ? "stdin" : name, {}, 0, {}, false};
    std::string error;
    bool parsed = readRdf(
        fromStdin ? "stdin" : name,
        [&](char *buffer, size_t size) { return std::fread(buffer, 1, size, file.get()); },
        [&](const ReadStatement &statement) { return importer.take(statement); }, error);
    if (parsed && !importer.failed)
        importer.flush();
    if (printing.showProgress && importer.added > 0)
        std::fputs("\r\033[K", stderr);
    if (importer.failed)
        return failedOutcome(importer.failure);
    if (std::ferror(file.get())) {
        // A folder or an unreadable file reads as nothing; that is no empty import.
        failure.explanation = "cannot read '" + name + "'; " + addedBefore(importer.added);
        return failedOutcome(failure);
    }
    if (!parsed) {
        failure.explanation =
            (fromStdin ? std::string("stdin") : name) + ": " + error + "; " + addedBefore(importer.added);
        return failedOutcome(failure);
    }
    Outcome outcome;
    outcome.printsTable = false;
    printing.output->write(std::to_string(importer.added) + " statements added\n");
    return outcome;
}

} // namespace cli
