// failure.h - what went wrong in a command, and the lines that tell it.
#ifndef VESMER_CLI_FAILURE_H
#define VESMER_CLI_FAILURE_H

#include <string>

namespace cli {

struct Failure {
    std::string action;     // what was being done: "cannot connect to 127.0.0.1:7001"
    int code = 0;           // the library's result code; 0 for a failure of the tool itself
    std::string message;    // the library's message for `code`, or the tool's own words
    std::string firstText;  // the server's first text (of its last status line)
    std::string secondText; // its second text, or a path parser's message
};

// The stderr lines for a failure: "vesmer: ACTION: MESSAGE (code N)" and one
// line for each server text that is not empty.
std::string describeFailure(const Failure &failure);

} // namespace cli

#endif
