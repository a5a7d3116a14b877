// command_faces_posix.cpp - `vesmer faces` reads the Windows registry; on
// other systems it says so.
#include "commands.h"

namespace cli {

Outcome runFaces()
{
    Failure failure;
    failure.action = "faces";
    failure.message = "this command reads the Windows registry and exists only in the Windows build";
    return failedOutcome(failure);
}

} // namespace cli
