// command_import_unavailable.cpp - `vesmer import` where the tool is built
// without an RDF parser (Windows).
#include "commands.h"

namespace cli {

Outcome runImport(const Invocation &, Session &, const Printing &)
{
    Failure failure;
    failure.explanation = "import is not part of this build; run 'vesmer import' on Linux";
    return failedOutcome(failure);
}

} // namespace cli
