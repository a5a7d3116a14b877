// Fuzzes the path parser: any text, with callbacks that check every record
// handed to them. The storage block is exactly as large as the text plus
// its NUL, so AddressSanitizer catches any decoded text that outgrows it.
#include "path/path_parser.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

struct Check {
    PathParser *parser;
    size_t storageSize;
    NodeRef nextNode;
    int callsLeft; // a callback ends the parse with 9 when this reaches 0
};

void checkText(const Check &check, const char *text)
{
    const char *storage = check.parser->storage;
    if (text < storage || text >= storage + check.storageSize)
        abort();
    if (memchr(text, '\0', static_cast<size_t>(storage + check.storageSize - text)) == nullptr)
        abort();
}

void checkTerm(const Check &check, const PathTerm &term)
{
    if (term.kind < PATH_TERM_NONE || term.kind > PATH_TERM_LITERAL)
        abort();
    if ((term.kind == PATH_TERM_NONE) != (term.text == nullptr))
        abort();
    if (term.text != nullptr)
        checkText(check, term.text);
    if (term.length != (term.text != nullptr ? strlen(term.text) : 0))
        abort();
    if (term.datatype != nullptr && term.datatype != PATH_XSD_INTEGER)
        checkText(check, term.datatype);
    if (term.datatype != nullptr && term.kind != PATH_TERM_LITERAL)
        abort();
}

int onStep(void *userData, const PathStep *step, NodeRef *resultNode)
{
    Check &check = *static_cast<Check *>(userData);
    if (*resultNode != 0 || step->depth < 0 || step->depth > PATH_MAX_NESTING)
        abort();
    if (step->axis < PATH_AXIS_DEFAULT || step->axis > PATH_AXIS_STATEMENT)
        abort();
    checkTerm(check, step->nameTerm);
    checkTerm(check, step->valueTerm);
    checkTerm(check, step->typeTerm);
    *resultNode = check.nextNode++;
    return --check.callsLeft == 0 ? 9 : 0;
}

int onConstraint(void *userData, const PathConstraint *constraint)
{
    Check &check = *static_cast<Check *>(userData);
    if (constraint->comparison < PATH_CMP_NONE || constraint->comparison > PATH_CMP_NOT_MATCH)
        abort();
    if (constraint->comparison == PATH_CMP_NONE && constraint->valueTerm.kind != PATH_TERM_NONE)
        abort();
    checkTerm(check, constraint->valueTerm);
    return --check.callsLeft == 0 ? 9 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static PathParser *parser = pathParserCreate(); // reused: storage is resized per parse
    if (parser == nullptr || size == 0)
        return 0;
    // The first byte limits the number of callbacks, so early stops are fuzzed too.
    int callsLeft = data[0] == 0 ? -1 : data[0];
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    Check check = {parser, strlen(text.c_str()) + 1, 2, callsLeft};
    pathParserSetUserData(parser, &check);
    pathParserSetStepCallback(parser, onStep);
    pathParserSetConstraintCallback(parser, onConstraint);
    NodeRef endNode = 0;
    int code = pathParse(parser, text.c_str(), 1, &endNode);
    bool known = code == 0 || code == 9 || (code >= PATH_E_TRAILING_TEXT && code <= PATH_E_NESTING_TOO_DEEP);
    if (!known || endNode < 0 || endNode >= check.nextNode)
        abort();
    return 0;
}
