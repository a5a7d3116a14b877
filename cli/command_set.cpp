// command_set.cpp - `vesmer set`: the record's title or its authors
// replaced as a whole, optionally only while they are the values expected.
#include "commands.h"

namespace cli {

namespace {

std::vector<const char *> textPointers(std::vector<std::string>::const_iterator begin,
                                       std::vector<std::string>::const_iterator end)
{
    std::vector<const char *> pointers;
    for (; begin != end; ++begin)
        pointers.push_back(begin->c_str());
    return pointers;
}

// The words after dc:title, one title.
std::string joinedTitle(const Invocation &invocation)
{
    std::string title;
    for (size_t i = 2; i < invocation.operands.size(); ++i)
        title += (i > 2 ? " " : "") + invocation.operands[i];
    return title;
}

} // namespace

Outcome runSet(const Invocation &invocation, Session &session)
{
    Failure failure;
    MetadataConnection *connection = session.metadata(failure);
    if (!connection)
        return failedOutcome(failure);
    const std::string &uri = invocation.operands[0];
    std::vector<const char *> expected =
        textPointers(invocation.unchangedValues.begin(), invocation.unchangedValues.end());
    int expectedCount = invocation.ifUnchanged ? static_cast<int>(expected.size()) : VL_EXPECT_ANY;
    const char *what = invocation.authors ? "authors" : "titles";
    int code;
    if (invocation.authors) {
        std::vector<const char *> names =
            textPointers(invocation.operands.begin() + 1, invocation.operands.end());
        code = VL_ReplaceAuthors(connection, uri.c_str(), names.data(), static_cast<int>(names.size()),
                                 expected.data(), expectedCount);
    } else {
        std::string title = joinedTitle(invocation);
        code = VL_ReplaceTitle(connection, uri.c_str(), title.c_str(), expected.data(), expectedCount);
    }
    if (code == VL_E_CHANGED) {
        Failure changed;
        changed.explanation =
            std::string("the ") + what + " of <" + uri +
            "> are not the values --if-unchanged gives (changed meanwhile?); nothing was written";
        return failedOutcome(changed);
    }
    if (code != VL_OK)
        return failedOutcome(
            libraryFailure(std::string("cannot set the ") + what + " of <" + uri + ">", code));
    Outcome outcome;
    outcome.printsTable = false;
    return outcome;
}

} // namespace cli
