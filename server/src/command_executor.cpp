// Dispatch of parsed commands to the store.
#include "command_executor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <utility>

#include "administration.h"
#include "command_framer.h"
#include "command_parser.h"
#include "query_translator.h"
#include "reply_writer.h"
#include "status.h"

namespace rdfdbd {
namespace {

// Ends a reply that nobody will read.
struct ClientGoneError {};

constexpr auto HANG_UP_CHECK_INTERVAL = std::chrono::milliseconds(20);
constexpr size_t MAX_JOINED_TABLES = 64;

// Stops a running select through the store's interrupt check once its time
// is up or its client has gone, and says which it was. Now and then it also
// sends the rows made so far. A client that closes its socket looks the same
// as one that only ended its sending direction until something is sent to
// it: so a select that has no row yet when the client half-closes stops
// once (restartable: nothing has been written) to send its header, and a
// closed client then answers with a reset.
class SelectWatch {
public:
    SelectWatch(TripleStore &store, const CommandContext &context, ReplyWriter &reply,
                const bool &headerWritten)
        : store_(store), context_(context), reply_(reply), headerWritten_(headerWritten)
    {
        const auto now = std::chrono::steady_clock::now();
        lastHangUpCheck_ = now;
        if (context.selectTimeoutSeconds > 0)
            deadline_ = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(context.selectTimeoutSeconds));
        if (deadline_ || context.peerState)
            store_.setInterruptCheck([this] { return shouldStop(); });
    }
    ~SelectWatch()
    {
        store_.setInterruptCheck({});
    }
    SelectWatch(const SelectWatch &) = delete;
    SelectWatch &operator=(const SelectWatch &) = delete;

    // The select stopped to send its header; it runs again from the start.
    bool stoppedForHeader()
    {
        return std::exchange(stopForHeader_, false);
    }

    // Turns the store's report of an interrupted query into the reason.
    [[noreturn]] void rethrow(const ProtocolError &error) const
    {
        if (clientGone_)
            throw ClientGoneError{};
        if (timedOut_) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", context_.selectTimeoutSeconds);
            throw ProtocolError(STATUS_SERVER, "time limit exceeded",
                                std::string("select ran longer than ") + seconds + " s");
        }
        throw error;
    }

private:
    bool shouldStop()
    {
        const auto now = std::chrono::steady_clock::now();
        if (deadline_ && now >= *deadline_)
            timedOut_ = true;
        else if (context_.peerState && now - lastHangUpCheck_ >= HANG_UP_CHECK_INTERVAL) {
            lastHangUpCheck_ = now;
            const PeerState peer = context_.peerState();
            clientGone_ = peer == PeerState::Gone;
            if (peer == PeerState::HalfClosed && !halfCloseSeen_) {
                halfCloseSeen_ = true;
                stopForHeader_ = !headerWritten_;
            }
            reply_.pushPending();
            clientGone_ = clientGone_ || reply_.sinkVerdict() == SinkVerdict::ClientGone;
        }
        return timedOut_ || clientGone_ || stopForHeader_;
    }

    TripleStore &store_;
    const CommandContext &context_;
    ReplyWriter &reply_;
    const bool &headerWritten_;
    bool halfCloseSeen_ = false;
    bool stopForHeader_ = false;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::chrono::steady_clock::time_point lastHangUpCheck_;
    bool timedOut_ = false;
    bool clientGone_ = false;
};

const CommandContext NO_CONTEXT{};

} // namespace

class CommandExecutor::Run {
public:
    Run(CommandExecutor &executor, SessionState &session, ReplyWriter &reply, const CommandContext &context)
        : executor_(executor), session_(session), reply_(reply), context_(context)
    {
    }

    void operator()(const LoginCommand &login)
    {
        const std::shared_ptr<const UserDirectory> users = executor_.users();
        const std::optional<Access> access = users->check(login.user, login.password);
        session_.loggedIn = access.has_value();
        session_.access = access.value_or(Access::ReadOnly);
        if (!session_.loggedIn) {
            session_.loginRefusal = users->hasUser(login.user) ? "wrong password" : "unknown user";
            ++executor_.stats_.loginsFailed;
            throw ProtocolError(STATUS_UNAUTHORIZED, "login failed", "wrong user name or password");
        }
        session_.user = login.user;
        ++executor_.stats_.loginsSucceeded;
        reply_.finish(STATUS_OK);
    }

    void operator()(const SelectCommand &select)
    {
        checkSelectSize(select);
        bool replyBegun = false;
        try {
            StorePool::Lease store = executor_.stores_.acquireForRead(session_.readAfter);
            try {
                runSelect(*store, select, replyBegun);
                return;
            } catch (const StoreUnavailable &) {
                // A replica that went away: the primary answers instead,
                // unless the reply has begun.
                if (store.replica() < 0 || replyBegun)
                    throw;
                executor_.stores_.replicaFailed(store.replica());
            }
        } catch (const StoreUnavailable &error) {
            throw ProtocolError(STATUS_SERVER, "store unavailable", error.what());
        }
        try {
            StorePool::Lease primary = executor_.stores_.acquire();
            runSelect(*primary, select, replyBegun);
        } catch (const StoreUnavailable &error) {
            throw ProtocolError(STATUS_SERVER, "store unavailable", error.what());
        }
    }

    void runSelect(TripleStore &storeRef, const SelectCommand &select, bool &replyBegun)
    {
        TripleStore *store = &storeRef;
        const TranslatedSelect *translation = nullptr;
        std::vector<SqlValue> params;
        try {
            translation = &store->selectCache().translate(
                select, [store](const Term &term) { return store->committedTermId(term); }, store->dialect(),
                params);
        } catch (const ProtocolError &) {
            existingDatabase(*store, select.database); // a missing database comes first
            throw;
        }
        try {
            runTranslated(*store, select, *translation, params, replyBegun);
        } catch (...) {
            store->selectCache().forgetLast(); // only what worked is kept
            throw;
        }
    }

    void runTranslated(TripleStore &storeRef, const SelectCommand &select, const TranslatedSelect &query,
                       const std::vector<SqlValue> &params, bool &replyBegun)
    {
        TripleStore *store = &storeRef;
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
            replyBegun = true;
        };
        SelectWatch watch(*store, context_, reply_, headerWritten);
        for (;;) {
            try {
                runQuery(*store, select, query, params, headerWritten, writeHeader);
                break;
            } catch (const ProtocolError &error) {
                if (!watch.stoppedForHeader())
                    watch.rethrow(error);
            }
            existingDatabase(*store, select.database);
            writeHeader();
            reply_.pushPending();
        }
        if (!headerWritten) {
            existingDatabase(*store, select.database);
            writeHeader();
        }
        reply_.finish(STATUS_OK);
    }

    template <typename WriteHeader>
    // Streams the query's rows, the header before the first.
    void runQuery(TripleStore &store, const SelectCommand &select, const TranslatedSelect &query,
                  const std::vector<SqlValue> &params, bool &headerWritten, WriteHeader &writeHeader)
    {
        // One reference captured: the callback fits in std::function without
        // an allocation.
        struct Rows {
            Run &run;
            const SelectCommand &select;
            const TranslatedSelect &query;
            bool &headerWritten;
            WriteHeader &writeHeader;
        } rows{*this, select, query, headerWritten, writeHeader};
        store.query(query.sql, params, [&rows](const ResultRow &result) {
            if (!rows.headerWritten)
                rows.writeHeader();
            ReplyWriter &reply = rows.run.reply_;
            reply.beginRow();
            for (size_t i = 0; i < rows.query.columns.size(); ++i) {
                const SelectColumn &column = rows.query.columns[i];
                if (column.constant) {
                    reply.addField(rows.select.columns[i].kind, rows.select.columns[i].text);
                } else if (result.columnIsNull(column.sqlColumn)) {
                    reply.addUnbound();
                } else {
                    const TripleStore::TermView term = TripleStore::termAtColumns(result, column.sqlColumn);
                    reply.addField(term.kind, term.text);
                }
            }
            rows.run.checkRow(reply.endRow());
        });
    }

    void operator()(const ChangeCommand &change)
    {
        if (session_.access == Access::ReadOnly)
            throw ProtocolError(STATUS_UNAUTHORIZED, "permission denied", "this user may only read");
        // A statement no select could hand back is never stored.
        if (change.kind == ChangeCommand::Insert)
            for (const Statement &statement : change.statements) {
                const std::string refusal =
                    storageRefusal(statement.subject, statement.predicate, statement.object);
                if (!refusal.empty())
                    throw ProtocolError(STATUS_MALFORMED_LITERAL, "statement cannot be read back", refusal);
            }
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
        if (!executor_.users()->mayManageDatabases(session_.access))
            throw ProtocolError(STATUS_UNAUTHORIZED, "permission denied",
                                "only administrators create and drop databases");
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
                ReplyField::of(Term::variable("failed_logins")), ReplyField::of(Term::variable("commands")),
                ReplyField::of(Term::variable("round_trips"))});
        addRow({ReplyField::of(Term::integer(stats.connectionsAccepted)),
                ReplyField::of(Term::integer(stats.loginsSucceeded)),
                ReplyField::of(Term::integer(stats.loginsFailed)),
                ReplyField::of(Term::integer(stats.commandsExecuted)),
                ReplyField::of(Term::integer(stats.roundTrips))});
        reply_.finish(STATUS_OK);
    }

private:
    // Each pattern joins the statements once more, each selected variable
    // the terms: the bound SQLite has for the tables of one join holds on
    // every store, checked before anything is translated (a planner given
    // thousands of joins can take a host's memory).
    static void checkSelectSize(const SelectCommand &select)
    {
        size_t tables = select.patterns.size();
        for (const Term &column : select.columns)
            tables += column.isVariable() ? 1 : 0;
        if (tables > MAX_JOINED_TABLES)
            throw ProtocolError(STATUS_SERVER, "select too large",
                                "more than " + std::to_string(MAX_JOINED_TABLES) +
                                    " patterns and selected variables together");
    }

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
        case ReplyWriter::RowResult::ClientGone:
            throw ClientGoneError{};
        case ReplyWriter::RowResult::ServerBusy:
            throw ProtocolError(STATUS_SERVER, "server busy", "too many replies wait for their clients");
        }
    }

    CommandExecutor &executor_;
    SessionState &session_;
    ReplyWriter &reply_;
    const CommandContext &context_;
};

void CommandExecutor::runAdministrationFor(std::string_view commandText, const SessionState &session,
                                           ReplyWriter &reply)
{
    if (!session.loggedIn)
        throw ProtocolError(STATUS_UNAUTHORIZED, "not logged in", "log in first");
    if (session.access != Access::Admin)
        throw ProtocolError(STATUS_UNAUTHORIZED, "permission denied",
                            "only administrators dump, restore and back up");
    runAdministration(commandText, stores_, [&reply](std::string_view line) {
        switch (reply.addStreamLine(line)) {
        case ReplyWriter::RowResult::ClientGone:
            throw ClientGoneError{};
        case ReplyWriter::RowResult::ServerBusy:
            throw ProtocolError(STATUS_SERVER, "server busy", "too many replies wait for their clients");
        default:
            break;
        }
    });
    reply.finish(STATUS_OK);
}

std::string CommandExecutor::execute(std::string_view commandText, SessionState &session)
{
    return execute(commandText, session, NO_CONTEXT).unsent;
}

CommandOutcome CommandExecutor::execute(std::string_view commandText, SessionState &session,
                                        const CommandContext &context)
{
    ++stats_.commandsExecuted;
    session.loginRefusal = nullptr;
    ReplyWriter reply(context.sink);
    try {
        if (isAdministration(commandText)) {
            runAdministrationFor(commandText, session, reply);
            return {reply.take(), false};
        }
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
        std::visit(Run(*this, session, reply, context), command);
    } catch (const ClientGoneError &) {
        return {{}, true};
    } catch (const ProtocolError &error) {
        // These codes quote the command; one that mentions a login may hold a password.
        const bool quotesCommand = error.code() == STATUS_SYNTAX ||
                                   error.code() == STATUS_MALFORMED_LITERAL ||
                                   error.code() == STATUS_UNCONSTRAINED_VARIABLE;
        reply.finish(error.code(), error.text1(),
                     quotesCommand && mentionsLogin(commandText) ? "login" : error.text2());
    } catch (const std::bad_alloc &) {
        reply.finish(STATUS_SERVER, "out of memory");
    } catch (const std::exception &error) {
        reply.finish(STATUS_SERVER, "server error", error.what());
    }
    return {reply.take(), false};
}

std::string CommandExecutor::commandTooLong(size_t limit) const
{
    ReplyWriter reply;
    reply.finish(STATUS_SYNTAX, "command too long", "limit " + std::to_string(limit) + " bytes");
    return reply.take();
}

} // namespace rdfdbd
