// cursor_reading.cpp - running one of the library's Open/Next cursors to its end.
#include "cursor_reading.h"

#include "session.h"
#include "vesmerlib.h"

namespace cli {

bool readCursor(const std::function<int()> &open, const std::function<int()> &next, const std::string &what,
                Failure &failure)
{
    int code = open();
    if (code != VL_OK) {
        failure = libraryFailure("cannot read " + what, code);
        return false;
    }
    do
        code = next();
    while (code == VL_OK);
    if (code != RDFDB_E_NO_MORE_RESULTS) {
        failure = libraryFailure("reading " + what + " failed", code);
        return false;
    }
    return true;
}

} // namespace cli
