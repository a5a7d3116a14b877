// commands.cpp - dispatch, and identification by marker that several
// commands share.
#include "commands.h"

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

namespace {

using MetadataCommand = Outcome (*)(const Invocation &, MetadataConnection *);

Outcome withMetadata(MetadataCommand run, const Invocation &invocation, Session &session)
{
    Failure failure;
    MetadataConnection *connection = session.metadata(failure);
    return connection ? run(invocation, connection) : failedOutcome(failure);
}

} // namespace

Outcome runCommand(const Invocation &invocation, Session &session)
{
    switch (invocation.command) {
    case Command::Get:
        return runGet(invocation, session);
    case Command::Identify:
        return runIdentify(invocation, session);
    case Command::Props:
        return withMetadata(runProps, invocation, session);
    case Command::Put:
    case Command::Remove:
        return withMetadata(runPutOrRemove, invocation, session);
    case Command::Instances:
        return withMetadata(runInstances, invocation, session);
    case Command::Restrictions:
        return withMetadata(runRestrictions, invocation, session);
    case Command::Query:
        return runQuery(invocation, session);
    case Command::Ls:
        return runLs(invocation, session);
    case Command::Faces:
        return runFaces();
    case Command::None:
        break;
    }
    Failure failure;
    failure.action = "no command given";
    return failedOutcome(failure);
}

} // namespace cli
