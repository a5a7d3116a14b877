// libpq calls, their errors, and reconnecting after the server went away.
#include "postgres_connection.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "status.h"

namespace rdfdbd {
namespace {

// Far more shapes than the libraries' query forms; a client that invents
// endless shapes makes the connection start its cache again.
constexpr size_t MAX_PREPARED_STATEMENTS = 512;

// How often a running select asks whether it should stop.
constexpr int INTERRUPT_CHECK_MS = 10;
constexpr unsigned ROWS_BETWEEN_INTERRUPT_CHECKS = 64;

// A failed connect gives up after this long rather than holding a worker.
constexpr std::chrono::milliseconds CONNECT_TIMEOUT{5000};

struct ParameterTexts {
    std::vector<std::string> owned;
    std::vector<const char *> values;

    explicit ParameterTexts(const std::vector<SqlValue> &params)
    {
        owned.reserve(params.size());
        values.reserve(params.size());
        for (const SqlValue &value : params) {
            if (const int64_t *integer = std::get_if<int64_t>(&value)) {
                owned.push_back(std::to_string(*integer));
            } else if (const double *number = std::get_if<double>(&value)) {
                char text[32];
                std::snprintf(text, sizeof text, "%.17g", *number);
                owned.emplace_back(text);
            } else {
                owned.push_back(std::get<std::string>(value));
            }
        }
        for (const std::string &text : owned)
            values.push_back(text.c_str());
    }
};

std::string errorText(PGconn *connection, PGresult *result)
{
    const char *text = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    std::string message = text ? text : "";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    const size_t newline = message.find('\n');
    if (newline != std::string::npos)
        message.resize(newline);
    return message.empty() ? "PostgreSQL failed" : message;
}

} // namespace

void checkPostgresUri(const std::string &uri)
{
    if (uri.rfind("postgresql://", 0) != 0 && uri.rfind("postgres://", 0) != 0)
        throw std::runtime_error("a PostgreSQL store is a postgresql:// URI");
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(uri.c_str(), &error);
    if (!options) {
        std::string message = error ? error : "malformed URI";
        PQfreemem(error);
        while (!message.empty() && message.back() == '\n')
            message.pop_back();
        throw std::runtime_error("PostgreSQL URI: " + message);
    }
    bool hasPassword = false;
    for (PQconninfoOption *option = options; option->keyword; ++option)
        if (std::string(option->keyword) == "password" && option->val && *option->val)
            hasPassword = true;
    PQconninfoFree(options);
    if (hasPassword)
        throw std::runtime_error("the PostgreSQL URI holds a password; give it in PGPASSWORD, ~/.pgpass "
                                 "or a service file instead of the command line");
}

int64_t PostgresResult::columnInt(int column) const
{
    return std::strtoll(PQgetvalue(result_, row_, column), nullptr, 10);
}

PostgresConnection::PostgresConnection(std::string uri, bool connectNow, int statementTimeoutMs)
    : uri_(std::move(uri)), statementTimeoutMs_(statementTimeoutMs)
{
    if (connectNow)
        connect();
}

PostgresConnection::~PostgresConnection()
{
    for (PGresult *result : kept_)
        PQclear(result);
    if (connection_)
        PQfinish(connection_);
}

void PostgresConnection::connect()
{
    // Settings travel in the startup packet, so that they cost no round
    // trip: an acknowledged change must be on the primary's disk; a query's
    // parameters only feed the subqueries that find its terms, so a plan made
    // for them would be the plan made without them, and planning anew on
    // every run would cost more than the run; and the select time limit.
    std::string options = "-c synchronous_commit=on -c plan_cache_mode=force_generic_plan";
    if (statementTimeoutMs_ > 0)
        options += " -c statement_timeout=" + std::to_string(statementTimeoutMs_);
    // The URI's own settings come after the defaults and win over them.
    const char *keywords[] = {"application_name", "options", "dbname", nullptr};
    const char *values[] = {"rdfdbd", options.c_str(), uri_.c_str(), nullptr};
    if (connection_)
        PQfinish(connection_);
    statements_.clear();
    connection_ = PQconnectStartParams(keywords, values, 1);
    if (!connection_)
        throw std::bad_alloc();
    // Polled, not waited for: a server that takes the connection and then
    // says nothing (a stopped one) is given up after a while, or as soon as
    // the select it is for should stop.
    const auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    std::string failure;
    while (PQstatus(connection_) != CONNECTION_BAD && polling != PGRES_POLLING_OK) {
        if (polling == PGRES_POLLING_FAILED)
            break;
        if (std::chrono::steady_clock::now() >= deadline) {
            failure = "no answer within " + std::to_string(CONNECT_TIMEOUT.count()) + " ms";
            break;
        }
        if (interruptCheck_ && interruptCheck_()) {
            PQfinish(connection_);
            connection_ = nullptr;
            throw ProtocolError(STATUS_SERVER, "interrupted", "the select was stopped");
        }
        pollfd ready{PQsocket(connection_),
                     static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int got = poll(&ready, 1, INTERRUPT_CHECK_MS);
        if (got < 0 && errno != EINTR)
            break;
        if (got > 0)
            polling = PQconnectPoll(connection_);
    }
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string error = failure.empty() ? errorText(connection_, nullptr) : failure;
        PQfinish(connection_);
        connection_ = nullptr;
        throw StoreUnavailable("cannot reach PostgreSQL: " + error);
    }
    // Notices (a server's farewell on shutdown among them) are no reply.
    PQsetNoticeProcessor(
        connection_, [](void *, const char *) {}, nullptr);
    // A URI with options of its own replaces those above: then they are set
    // here, at a round trip each, above all that a change is on disk when
    // acknowledged.
    if (uri_.find("options=") != std::string::npos) {
        execute("SET synchronous_commit = on");
        execute("SET plan_cache_mode = force_generic_plan");
        if (statementTimeoutMs_ > 0)
            execute(("SET statement_timeout = " + std::to_string(statementTimeoutMs_)).c_str());
    }
}

void PostgresConnection::ensureConnected()
{
    // Between commands an idle connection may have been closed by a server
    // that stopped or restarted; reading what is pending notices that, so
    // the command runs on a fresh connection instead of failing.
    if (connection_ && PQstatus(connection_) == CONNECTION_OK &&
        PQtransactionStatus(connection_) == PQTRANS_IDLE) {
        // The first read may take the server's farewell, the second its close.
        for (int read = 0; read < 2 && PQstatus(connection_) == CONNECTION_OK; ++read)
            if (!PQconsumeInput(connection_))
                break;
    }
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK)
        connect();
}

void PostgresConnection::fail(PGresult *result, const char *what)
{
    const std::string message = std::string(what) + ": " + errorText(connection_, result);
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlState = state ? state : "";
    PQclear(result);
    // Drain what is left of the exchange so the connection can be used again.
    while (PGresult *rest = PQgetResult(connection_))
        PQclear(rest);
    if (PQstatus(connection_) != CONNECTION_OK)
        throw StoreUnavailable("lost the connection to PostgreSQL");
    // Class 08 (connection exception) and 57P (the server shuts down).
    if (sqlState.rfind("08", 0) == 0 || sqlState.rfind("57P", 0) == 0)
        throw StoreUnavailable("PostgreSQL is unavailable: " + message);
    throw PostgresError(message, sqlState);
}

void PostgresConnection::execute(const char *sql)
{
    ensureConnected();
    PGresult *result = PQexec(connection_, sql);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "PostgreSQL");
    PQclear(result);
}

const std::string &PostgresConnection::prepared(const std::string &sql, size_t parameterCount)
{
    auto known = statements_.find(sql);
    if (known != statements_.end())
        return known->second;
    if (statements_.size() >= MAX_PREPARED_STATEMENTS) {
        execute("DEALLOCATE ALL");
        statements_.clear();
    }
    std::string name = "rdfdbd_" + std::to_string(nextStatement_++);
    PGresult *result =
        PQprepare(connection_, name.c_str(), sql.c_str(), static_cast<int>(parameterCount), nullptr);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        fail(result, "PostgreSQL cannot prepare a statement");
    PQclear(result);
    return statements_.emplace(sql, std::move(name)).first->second;
}

PostgresResult PostgresConnection::run(const std::string &sql, const std::vector<SqlValue> &params)
{
    ensureConnected();
    const std::string &name = prepared(sql, params.size());
    ParameterTexts texts(params);
    PGresult *result = PQexecPrepared(connection_, name.c_str(), static_cast<int>(params.size()),
                                      texts.values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(result, "PostgreSQL");
    return PostgresResult(result);
}

void PostgresConnection::sendPrepared(const std::string &sql, const std::vector<SqlValue> &params)
{
    ensureConnected();
    const std::string &name = prepared(sql, params.size());
    ParameterTexts texts(params);
    if (!PQsendQueryPrepared(connection_, name.c_str(), static_cast<int>(params.size()), texts.values.data(),
                             nullptr, nullptr, 0))
        fail(nullptr, "PostgreSQL");
}

void PostgresConnection::checkInterrupt()
{
    if (interruptCheck_ && interruptCheck_())
        throw ProtocolError(STATUS_SERVER, "interrupted", "the select was stopped");
}

void PostgresConnection::waitForResult()
{
    if (!interruptCheck_)
        return; // PQgetResult blocks until the result is there
    const int socket = PQsocket(connection_);
    while (PQisBusy(connection_)) {
        checkInterrupt();
        pollfd readable{socket, POLLIN, 0};
        if (poll(&readable, 1, INTERRUPT_CHECK_MS) < 0 && errno != EINTR)
            return;
        if (!PQconsumeInput(connection_))
            return; // PQgetResult reports the broken connection
    }
}

void PostgresConnection::stream(const std::string &sql, const std::vector<SqlValue> &params,
                                const std::function<void(const ResultRow &)> &onRow)
{
    // A cancelled query aborts the transaction it runs in; a savepoint keeps
    // the read snapshot around it usable for the next query.
    const bool inSnapshot = inTransaction();
    if (inSnapshot)
        execute("SAVEPOINT rdfdbd_query");
    sendPrepared(sql, params);
    // One row at a time: a huge result never sits in memory whole, and a
    // reply that grows too large stops the query.
    PQsetSingleRowMode(connection_);
    try {
        unsigned rows = 0;
        for (;;) {
            waitForResult();
            PGresult *result = PQgetResult(connection_);
            if (!result)
                break;
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                PostgresResult row(result);
                onRow(row);
                if (++rows % ROWS_BETWEEN_INTERRUPT_CHECKS == 0)
                    checkInterrupt();
                continue;
            }
            if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
                fail(result, "PostgreSQL");
            PQclear(result);
        }
    } catch (const PostgresError &error) {
        if (error.sqlState() == "57014") // the server's own statement_timeout
            throw ProtocolError(STATUS_SERVER, "time limit exceeded", "the store's statement time limit");
        throw;
    } catch (const StoreUnavailable &) {
        throw;
    } catch (...) {
        // The reply stopped it: cancel the rest of the query and drain it,
        // waiting only so long: a server that does not answer loses the
        // connection instead of holding the worker.
        abandonQuery();
        if (connection_ && inSnapshot && PQstatus(connection_) == CONNECTION_OK)
            execute("ROLLBACK TO SAVEPOINT rdfdbd_query");
        throw;
    }
}

namespace {

constexpr auto CANCEL_WAIT = std::chrono::milliseconds(500);
constexpr int MAX_CANCELS_UNDER_WAY = 16;
std::atomic<int> cancelsUnderWay{0};

// A cancel request on its way, told done by the thread that sends it.
struct CancelRequest {
    std::mutex mutex;
    std::condition_variable doneSignal;
    bool done = false;

    bool waitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return doneSignal.wait_until(lock, deadline, [this] { return done; });
    }
};

// PQcancel opens a connection of its own and waits for the server's
// answer: on a thread of its own, so that a server that hangs holds no
// worker. Past a few at once, none is sent (the connections they were for
// are dropped, and the server's statement_timeout ends their queries).
// Empty when none was sent.
std::shared_ptr<CancelRequest> sendCancel(PGcancel *cancel)
{
    if (cancelsUnderWay.fetch_add(1) >= MAX_CANCELS_UNDER_WAY) {
        cancelsUnderWay.fetch_sub(1);
        PQfreeCancel(cancel);
        return nullptr;
    }
    auto request = std::make_shared<CancelRequest>();
    try {
        std::thread([cancel, request] {
            char error[256];
            PQcancel(cancel, error, sizeof error);
            PQfreeCancel(cancel);
            {
                std::lock_guard<std::mutex> lock(request->mutex);
                request->done = true;
            }
            request->doneSignal.notify_all();
            cancelsUnderWay.fetch_sub(1);
        }).detach();
    } catch (const std::system_error &) {
        cancelsUnderWay.fetch_sub(1);
        PQfreeCancel(cancel);
        return nullptr;
    }
    return request;
}

} // namespace

// The connection is used again only once the cancel has been delivered (it
// would otherwise stop a later statement) and the query's end has been
// read, both within the wait; else it is dropped.
void PostgresConnection::abandonQuery()
{
    const auto deadline = std::chrono::steady_clock::now() + CANCEL_WAIT;
    PGcancel *cancel = PQgetCancel(connection_);
    const std::shared_ptr<CancelRequest> request = cancel ? sendCancel(cancel) : nullptr;
    const bool delivered = !request || request->waitUntil(deadline);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!delivered || !drainWithin(std::max(left, std::chrono::milliseconds(1))))
        drop();
}

bool PostgresConnection::drainWithinKeeping(std::chrono::milliseconds limit)
{
    return drainWithin(limit, true);
}

bool PostgresConnection::drainWithin(std::chrono::milliseconds limit, bool keep)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const int socket = PQsocket(connection_);
    for (;;) {
        while (PQisBusy(connection_)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd readable{socket, POLLIN, 0};
            if (poll(&readable, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                return false;
            if (!PQconsumeInput(connection_))
                return PQstatus(connection_) != CONNECTION_OK ? false : true;
        }
        PGresult *rest = PQgetResult(connection_);
        if (!rest)
            return true;
        if (keep)
            kept_.push_back(rest);
        else
            PQclear(rest);
    }
}

void PostgresConnection::drop()
{
    PQfinish(connection_);
    connection_ = nullptr;
    statements_.clear();
}

std::vector<std::optional<std::string>> PostgresConnection::firstRowWithin(const std::string &sql,
                                                                           int timeoutMs)
{
    ensureConnected();
    if (!PQsendQuery(connection_, sql.c_str()))
        fail(nullptr, "PostgreSQL");
    if (!drainWithinKeeping(std::chrono::milliseconds(timeoutMs))) {
        for (PGresult *result : kept_)
            PQclear(result);
        kept_.clear();
        drop(); // no cancel: the server's statement_timeout ends the query
        throw StoreUnavailable("it does not answer within " + std::to_string(timeoutMs) + " ms");
    }
    std::vector<std::optional<std::string>> row;
    PGresult *failed = nullptr;
    for (PGresult *result : kept_) {
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && !failed)
            failed = result;
        else if (status == PGRES_TUPLES_OK && row.empty() && PQntuples(result) > 0)
            for (int column = 0; column < PQnfields(result); ++column)
                row.push_back(PQgetisnull(result, 0, column)
                                  ? std::nullopt
                                  : std::optional<std::string>(PQgetvalue(result, 0, column)));
    }
    for (PGresult *result : kept_)
        if (result != failed)
            PQclear(result);
    kept_.clear();
    if (failed)
        fail(failed, "PostgreSQL");
    return row;
}

void PostgresConnection::beginCopy(const char *sql)
{
    ensureConnected();
    PGresult *result = PQexec(connection_, sql);
    if (PQresultStatus(result) != PGRES_COPY_IN)
        fail(result, "PostgreSQL cannot copy");
    PQclear(result);
}

void PostgresConnection::sendCopyData(std::string_view data)
{
    if (PQputCopyData(connection_, data.data(), static_cast<int>(data.size())) != 1)
        fail(nullptr, "PostgreSQL copy");
}

void PostgresConnection::endCopy(bool abort)
{
    if (PQputCopyEnd(connection_, abort ? "load abandoned" : nullptr) != 1)
        fail(nullptr, "PostgreSQL copy");
    PGresult *result = PQgetResult(connection_);
    if (!abort && PQresultStatus(result) != PGRES_COMMAND_OK)
        fail(result, "PostgreSQL copy");
    PQclear(result);
    while (PGresult *rest = PQgetResult(connection_))
        PQclear(rest);
}

bool PostgresConnection::inTransaction() const
{
    return connection_ && PQtransactionStatus(connection_) != PQTRANS_IDLE;
}

} // namespace rdfdbd
