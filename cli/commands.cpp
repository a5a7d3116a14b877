// commands.cpp - dispatch, and identification by marker that several
// commands share.
#include "commands.h"

#include "common/text.h"
#include "file_names.h"

namespace cli {

Outcome failedOutcome(Failure failure)
{
    Outcome outcome;
    outcome.ok = false;
    outcome.failure = std::move(failure);
    return outcome;
}

bool identifierOfFile(const std::string &file, std::string &identifier, Failure &failure)
{
    URI uri = nullptr;
    int code = VL_IdentifyFile(nullptr, lastPathComponent(file).c_str(), 0, &uri, nullptr);
    if (code != VL_OK) {
        failure = libraryFailure("cannot identify '" + file + "'", code);
        return false;
    }
    identifier = uri ? uri : "";
    VL_DestroyURI(uri);
    return true;
}

bool isNumberedIdentifier(const std::string &identifier)
{
    size_t colon = identifier.find(':');
    if (colon == std::string::npos || colon + 1 == identifier.size())
        return false;
    for (size_t i = colon + 1; i < identifier.size(); ++i)
        if (identifier[i] < '0' || identifier[i] > '9')
            return false;
    return true;
}

namespace {

std::string describeByte(unsigned char c)
{
    if (c == ' ')
        return "a space";
    if (c < 0x20 || c == 0x7f) {
        const char digits[] = "0123456789abcdef";
        return std::string("the control byte 0x") + digits[c >> 4] + digits[c & 15];
    }
    return std::string("'") + static_cast<char>(c) + "'";
}

Failure usageFailure(const std::string &explanation)
{
    Failure failure;
    failure.explanation = explanation;
    failure.exitCode = EXIT_CODE_USAGE;
    return failure;
}

} // namespace

bool resolveResource(const std::string &argument, std::string &uri, Failure &failure)
{
    if (!identifierOfFile(argument, uri, failure))
        return false;
    if (!uri.empty() && !isNumberedIdentifier(uri)) {
        failure = usageFailure("'" + argument + "': its {LUID...} marker holds no number");
        return false;
    }
    // A blank node is a resource named "_:label" in the catalogue.
    if (uri.empty() && (looksLikeUri(argument) || (argument.size() > 2 && argument.compare(0, 2, "_:") == 0)))
        uri = argument;
    if (uri.empty()) {
        failure = usageFailure(
            "'" + argument + "' is neither a file name with a {LUID...} marker nor a URI (such as luid:12)");
        return false;
    }
    if (identifierFitsUri(uri.data(), uri.size()))
        return true;
    // In a command such a byte would end the name early or change the command.
    size_t at = 0;
    while (identifierFitsUri(uri.data() + at, 1))
        ++at;
    failure = usageFailure("the URI '" + uri + "' cannot be sent: it holds " +
                           describeByte(static_cast<unsigned char>(uri[at])) + " at position " +
                           std::to_string(at + 1));
    return false;
}

namespace {

using MetadataCommand = Outcome (*)(const Invocation &, MetadataConnection *);

Outcome withMetadata(MetadataCommand run, const Invocation &invocation, Session &session)
{
    Failure failure;
    MetadataConnection *connection = session.metadata(failure);
    return connection ? run(invocation, connection) : failedOutcome(failure);
}

} // namespace

namespace {

// Which operands name resources: all of export's, the first of the
// others, and for put and remove the property and a --resource value.
std::vector<size_t> resourceOperands(const Invocation &invocation)
{
    switch (invocation.command) {
    case Command::Get:
    case Command::Props:
    case Command::Set:
    case Command::Instances:
    case Command::Restrictions:
        return {0};
    case Command::Put:
    case Command::Remove:
        if (invocation.valueKind == ValueKind::Resource)
            return {0, 1, 2};
        return {0, 1};
    case Command::Export: {
        std::vector<size_t> all;
        for (size_t i = 0; i < invocation.operands.size(); ++i)
            all.push_back(i);
        return all;
    }
    default:
        return {};
    }
}

} // namespace

Outcome runCommand(const Invocation &given, Session &session, const Printing &printing)
{
    // Every command takes a file name with a marker, a URI or luid:N alike.
    Invocation invocation = given;
    for (size_t i : resourceOperands(invocation)) {
        Failure failure;
        if (!resolveResource(given.operands[i], invocation.operands[i], failure))
            return failedOutcome(failure);
    }
    switch (invocation.command) {
    case Command::Get:
        return runGet(invocation, session);
    case Command::Identify:
        return runIdentify(invocation, session);
    case Command::Props:
        return withMetadata(runProps, invocation, session);
    case Command::Put:
    case Command::Remove:
        return runPutOrRemove(invocation, session);
    case Command::Set:
        return runSet(invocation, session);
    case Command::Instances:
        return withMetadata(runInstances, invocation, session);
    case Command::Restrictions:
        return withMetadata(runRestrictions, invocation, session);
    case Command::Query:
        return runQuery(invocation, session);
    case Command::Ls:
        return runLs(invocation, session, printing);
    case Command::Export:
        return runExport(invocation, session, printing);
    case Command::Import:
        return runImport(invocation, session, printing);
    case Command::Faces:
        return runFaces();
    case Command::Config:
    case Command::None:
        break;
    }
    Failure failure;
    failure.action = "no command given";
    return failedOutcome(failure);
}

} // namespace cli
