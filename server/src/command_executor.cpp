// Dispatch of parsed commands to the store.
#include "command_executor.h"

#include <algorithm>
#include <new>
#include <optional>

#include "command_framer.h"
#include "command_parser.h"
#include "query_translator.h"
#include "reply_writer.h"
#include "status.h"

namespace rdfdbd {

class CommandExecutor::Run {
public:
    Run(CommandExecutor &executor, SessionState &session, ReplyWriter &reply)
        : executor_(executor), session_(session), reply_(reply)
    {
    }

    void operator()(const LoginCommand &login)
    {
        session_.loggedIn = executor_.users_.check(login.user, login.password);
        if (!session_.loggedIn) {
            ++executor_.stats_.loginsFailed;
            throw ProtocolError(STATUS_UNAUTHORIZED, "login failed", "wrong user name or password");
        }
        ++executor_.stats_.loginsSucceeded;
        reply_.finish(STATUS_OK);
    }

    void operator()(const SelectCommand &select)
    {
        bool rowsSent = false;
        try {
            StorePool::Lease store = executor_.stores_.acquireForRead(session_.readAfter);
            try {
                runSelect(*store, select, rowsSent);
                return;
            } catch (const StoreUnavailable &) {
                // A replica that went away: the primary answers instead,
                // unless the reply has begun.
                if (store.replica() < 0 || rowsSent)
                    throw;
                executor_.stores_.replicaFailed(store.replica());
            }
        } catch (const StoreUnavailable &error) {
            throw ProtocolError(STATUS_SERVER, "store unavailable", error.what());
        }
        try {
            StorePool::Lease primary = executor_.stores_.acquire();
            runSelect(*primary, select, rowsSent);
        } catch (const StoreUnavailable &error) {
            throw ProtocolError(STATUS_SERVER, "store unavailable", error.what());
        }
    }

    void runSelect(TripleStore &storeRef, const SelectCommand &select, bool &rowsSent)
    {
        TripleStore *store = &storeRef;
        TranslatedSelect query;
        try {
            query = translateSelect(
                select, [store](const Term &term) { return store->committedTermId(term); }, store->dialect());
        } catch (const ProtocolError &) {
            existingDatabase(*store, select.database); // a missing database comes first
            throw;
        }
        // The query is one statement and reads one consistent state. One that
        // yields a row even without its database has the database checked
        // first, in the same snapshot.
        std::optional<TripleStore::ReadSnapshot> snapshot;
        if (query.rowsWithoutDatabase) {
            snapshot.emplace(*store);
            existingDatabase(*store, select.database);
        }

        // The header goes out with the first row, or at the end once an
        // empty result has been told apart from a missing database.
        bool headerWritten = false;
        auto writeHeader = [&] {
            reply_.beginRow();
            for (const Term &column : select.columns)
                reply_.addField(column.kind, column.text);
            checkRow(reply_.endRow());
            headerWritten = true;
        };
        store->query(query.sql, query.params, [&](const ResultRow &result) {
            rowsSent = true;
            if (!headerWritten)
                writeHeader();
            reply_.beginRow();
            for (const SelectColumn &column : query.columns) {
                if (column.constant) {
                    reply_.addField(column.term.kind, column.term.text);
                } else if (result.columnIsNull(column.sqlColumn)) {
                    reply_.addUnbound();
                } else {
                    const TripleStore::TermView term = TripleStore::termAtColumns(result, column.sqlColumn);
                    reply_.addField(term.kind, term.text);
                }
            }
            checkRow(reply_.endRow());
        });
        if (!headerWritten) {
            existingDatabase(*store, select.database);
            writeHeader();
        }
        reply_.finish(STATUS_OK);
    }

    void operator()(const ChangeCommand &change)
    {
        StorePool::Lease store = executor_.stores_.acquire();
        try {
            const int64_t database = existingDatabase(*store, change.database);
            store->applyChange(database, change.kind, change.statements);
            noteWrite(*store);
        } catch (const StoreUnavailable &error) {
            throw ProtocolError(STATUS_SERVER, "store unavailable", error.what());
        }
        reply_.finish(STATUS_OK);
    }

    void operator()(const DatabaseCommand &command)
    {
        StorePool::Lease store = executor_.stores_.acquire();
        try {
            if (command.kind == DatabaseCommand::Create) {
                if (!store->createDatabase(command.name))
                    throw ProtocolError(STATUS_SERVER, "database already exists", command.name);
            } else if (!store->dropDatabase(command.name)) {
                throw ProtocolError(STATUS_NO_DATABASE, "no such database", command.name);
            }
            noteWrite(*store);
        } catch (const StoreUnavailable &error) {
            throw ProtocolError(STATUS_SERVER, "store unavailable", error.what());
        }
        reply_.finish(STATUS_OK);
    }

    void operator()(const StatsCommand &)
    {
        const ServerStats &stats = executor_.stats_;
        addRow({ReplyField::of(Term::variable("connections")), ReplyField::of(Term::variable("logins")),
                ReplyField::of(Term::variable("failed_logins")), ReplyField::of(Term::variable("commands"))});
        addRow({ReplyField::of(Term::integer(stats.connectionsAccepted)),
                ReplyField::of(Term::integer(stats.loginsSucceeded)),
                ReplyField::of(Term::integer(stats.loginsFailed)),
                ReplyField::of(Term::integer(stats.commandsExecuted))});
        reply_.finish(STATUS_OK);
    }

private:
    // Later selects of this connection wait for the write to be visible.
    void noteWrite(TripleStore &store)
    {
        if (const uint64_t position = store.lastCommitPosition())
            session_.readAfter = std::max(session_.readAfter, position);
    }

    static int64_t existingDatabase(TripleStore &store, const std::string &name)
    {
        std::optional<int64_t> id = store.databaseId(name);
        if (!id)
            throw ProtocolError(STATUS_NO_DATABASE, "no such database", name);
        return *id;
    }

    void addRow(const std::vector<ReplyField> &row)
    {
        checkRow(reply_.addRow(row));
    }

    void checkRow(ReplyWriter::RowResult result)
    {
        switch (result) {
        case ReplyWriter::RowResult::Added:
            return;
        case ReplyWriter::RowResult::LineTooLong:
            throw ProtocolError(STATUS_SERVER, "reply line too long", "a row needs more than 2047 bytes");
        case ReplyWriter::RowResult::ReplyTooLarge:
            throw ProtocolError(STATUS_SERVER, "reply too large",
                                "more than " + std::to_string(MAX_REPLY_BYTES >> 20) + " MiB");
        }
    }

    CommandExecutor &executor_;
    SessionState &session_;
    ReplyWriter &reply_;
};

std::string CommandExecutor::execute(std::string_view commandText, SessionState &session)
{
    ++stats_.commandsExecuted;
    ReplyWriter reply;
    try {
        Command command;
        try {
            command = parseCommand(commandText);
        } catch (const ProtocolError &) {
            if (!session.loggedIn && !isLoginCommand(commandText))
                throw ProtocolError(STATUS_UNAUTHORIZED, "not logged in", "log in first");
            throw;
        }
        if (!session.loggedIn && !std::holds_alternative<LoginCommand>(command))
            throw ProtocolError(STATUS_UNAUTHORIZED, "not logged in", "log in first");
        std::visit(Run(*this, session, reply), command);
    } catch (const ProtocolError &error) {
        reply.finish(error.code(), error.text1(), error.text2());
    } catch (const std::bad_alloc &) {
        reply.finish(STATUS_SERVER, "out of memory");
    } catch (const std::exception &error) {
        reply.finish(STATUS_SERVER, "server error", error.what());
    }
    return reply.take();
}

std::string CommandExecutor::commandTooLong() const
{
    ReplyWriter reply;
    reply.finish(STATUS_SYNTAX, "command too long", "limit " + std::to_string(MAX_COMMAND_BYTES) + " bytes");
    return reply.take();
}

} // namespace rdfdbd
