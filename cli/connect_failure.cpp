// connect_failure.cpp - the tool's own words for failures a user can mend.
#include "connect_failure.h"

#include "vesmerlib.h"

namespace cli {

namespace {

// The library's first text when a connection's time limit passed.
const char TIME_LIMIT_TEXT[] = "Time limit passed";

std::string endpoint(const Settings &settings)
{
    return settings.host + ":" + std::to_string(settings.port);
}

std::string lowerFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

bool timedOut(const Failure &failure)
{
    return failure.code == VL_E_NETWORK && failure.firstText == TIME_LIMIT_TEXT;
}

std::string endedWithoutAnswer(const std::string &where)
{
    return "cannot log in to " + where +
           ": the connection ended without an RDFDB answer — is this the right port? (see --host/--port)";
}

void clearServerTexts(Failure &failure)
{
    failure.firstText.clear();
    failure.secondText.clear();
}

} // namespace

void explainConnectFailure(const Settings &settings, const std::string &systemReason, Failure &failure,
                           bool connectionBroke)
{
    std::string where = endpoint(settings);
    failure.exitCode = EXIT_CODE_NO_SERVER;
    if (failure.code == VL_E_NETWORK && connectionBroke && !timedOut(failure)) {
        // Reset under the login, as a listener of another protocol does.
        failure.explanation = endedWithoutAnswer(where);
        clearServerTexts(failure);
        return;
    }
    if (timedOut(failure)) {
        failure.explanation = "cannot connect to " + where + ": no answer within " +
                              secondsText(settings.timeoutMilliseconds) +
                              " s — is the server frozen or the address wrong? (see --timeout)";
        clearServerTexts(failure);
        return;
    }
    switch (failure.code) {
    case VL_E_NETWORK:
        failure.explanation =
            "cannot connect to " + where + ": " +
            (systemReason.empty() ? std::string("the connection failed") : lowerFirst(systemReason)) +
            " — is the server running? (see --host/--port)";
        clearServerTexts(failure);
        return;
    case RDFDB_E_HOST_NOT_FOUND:
        failure.explanation = "cannot connect to " + where + ": the host name '" + settings.host +
                              "' is not known (see --host)";
        clearServerTexts(failure);
        return;
    case RDFDB_E_UNAUTHORIZED: {
        std::string source = settings.passwordSource;
        std::string check = !settings.passwordSet || source == "VESMER_PASSWORD"
                                ? std::string("VESMER_PASSWORD")
                                : "the password (from " + source + ")";
        failure.explanation = "login refused for " + settings.user + " — check the user name and " + check;
        clearServerTexts(failure);
        return;
    }
    case VL_E_BAD_REPLY:
    case RDFDB_E_LINE_TOO_LONG:
        failure.explanation =
            "cannot log in to " + where +
            ": the answer is not an RDFDB server's — is this the right port? (see --host/--port)";
        clearServerTexts(failure);
        return;
    case VL_E_ERROR:
        // The connection ended before a status line (or, far more rarely,
        // no socket could be made).
        failure.explanation = endedWithoutAnswer(where);
        clearServerTexts(failure);
        return;
    case VL_E_OUT_OF_MEMORY:
        failure.explanation = "cannot connect to " + where + ": out of memory";
        failure.exitCode = EXIT_CODE_FAILURE;
        return;
    default:
        failure.explanation = "cannot log in to " + where + " as " + settings.user + ": " + failure.message +
                              " (code " + std::to_string(failure.code) + ")";
        return;
    }
}

void explainCommandFailure(const Settings &settings, Failure &failure)
{
    if (!failure.explanation.empty())
        return;
    std::string where = endpoint(settings);
    if (timedOut(failure)) {
        failure.explanation = "the server at " + where + " did not answer within " +
                              secondsText(settings.timeoutMilliseconds) + " s (see --timeout)";
        failure.exitCode = EXIT_CODE_NO_SERVER;
        clearServerTexts(failure);
    } else if (failure.code == VL_E_NETWORK) {
        failure.explanation = "the connection to " + where + " broke off — is the server still running?";
        failure.exitCode = EXIT_CODE_NO_SERVER;
        clearServerTexts(failure);
    } else if (failure.code == RDFDB_E_NO_DATABASE) {
        // The server names the database it lacks: a command of the user's
        // (query "drop database rt") may name another than --db.
        const std::string &named = failure.secondText;
        bool other = !named.empty() && isSendableDatabaseName(named) && named != settings.database;
        failure.explanation = "no such database '" + (other ? named : settings.database) + "' on " + where +
                              (other ? "" : " (see --db)");
        clearServerTexts(failure);
    } else if (failure.code == RDFDB_E_QUERY_SYNTAX || failure.code == RDFDB_E_MALFORMED_LITERAL) {
        // The library's message guesses at a program's fault; here the
        // command was the user's. The server's texts say what it could not read.
        failure.explanation = failure.action + ": the server cannot read the command" +
                              (failure.code == RDFDB_E_MALFORMED_LITERAL ? " (a malformed literal)" : "") +
                              " (code " + std::to_string(failure.code) + ")";
    }
}

} // namespace cli
