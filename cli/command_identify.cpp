// command_identify.cpp - `vesmer identify [--loose] FILE...`.
#include "commands.h"
#include "file_names.h"

namespace cli {

namespace {

// The library takes any text in a marker; the tool asks for a number
// unless told otherwise, since "{LUID}" is far more often a slip.
bool checkMarker(const Invocation &invocation, const std::string &file, const std::string &identifier,
                 Failure &failure)
{
    if (identifier.empty() || invocation.anyMarker || isNumberedIdentifier(identifier))
        return true;
    failure.explanation = "'" + file + "': its {LUID...} marker holds no number (--any-marker takes it as '" +
                          identifier + "')";
    failure.exitCode = EXIT_CODE_USAGE;
    return false;
}

Outcome identifyExactly(const Invocation &invocation)
{
    Outcome outcome;
    outcome.table.columns = {"file", "identifier"};
    for (const std::string &file : invocation.operands) {
        Failure failure;
        std::string identifier;
        if (!identifierOfFile(file, identifier, failure) ||
            !checkMarker(invocation, file, identifier, failure))
            return failedOutcome(failure);
        outcome.table.rows.push_back(
            {Cell::ofText(file), identifier.empty() ? Cell::null() : Cell::ofText(identifier)});
    }
    return outcome;
}

Outcome identifyLoosely(const Invocation &invocation, Session &session)
{
    Outcome outcome;
    outcome.table.columns = {"file", "identifier", "hits"};
    for (const std::string &file : invocation.operands) {
        Failure failure;
        std::string marker;
        if (!identifierOfFile(file, marker, failure) || !checkMarker(invocation, file, marker, failure))
            return failedOutcome(failure);
        // A marker settles it without the server; only tags need a connection.
        MetadataConnection *connection = nullptr;
        if (marker.empty() && !(connection = session.metadata(failure)))
            return failedOutcome(failure);
        IDHit *hits = nullptr;
        int count = 0;
        int code = VL_LooseIdentifyFile(connection, lastPathComponent(file).c_str(), 0, &hits, &count);
        if (code != VL_OK)
            return failedOutcome(libraryFailure("cannot identify '" + file + "'", code));
        for (int i = 0; i < count; ++i)
            outcome.table.rows.push_back(
                {Cell::ofText(file), hits[i].identifier ? Cell::ofText(hits[i].identifier) : Cell::null(),
                 Cell::ofInteger(hits[i].hits)});
        VL_DestroyIDHitArray(hits, count);
    }
    return outcome;
}

} // namespace

Outcome runIdentify(const Invocation &invocation, Session &session)
{
    return invocation.loose ? identifyLoosely(invocation, session) : identifyExactly(invocation);
}

} // namespace cli
