// cursor_reading.h - running one of the library's Open/Next cursors to its end.
#ifndef VESMER_CLI_CURSOR_READING_H
#define VESMER_CLI_CURSOR_READING_H

#include <functional>
#include <string>

#include "failure.h"

namespace cli {

// `open` calls the family's Open and returns its result; `next` calls its
// Next, takes the row when the result is 0, and returns the result. Next is
// called until it gives anything but 0: the library has closed the cursor
// then, and 503 is the ordinary end of the rows. `what` names the rows for
// the messages ("the instances of <X>"). False with `failure` filled when
// Open fails or the rows end in a failure.
bool readCursor(const std::function<int()> &open, const std::function<int()> &next, const std::string &what,
                Failure &failure);

} // namespace cli

#endif
