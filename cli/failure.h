// failure.h - what went wrong in a command, and the lines that tell it.
#ifndef VESMER_CLI_FAILURE_H
#define VESMER_CLI_FAILURE_H

#include <string>

namespace cli {

// The tool's exit statuses.
const int EXIT_CODE_FAILURE = 1;   // the operation failed
const int EXIT_CODE_USAGE = 2;     // bad arguments or settings, nothing sent
const int EXIT_CODE_NO_SERVER = 3; // cannot connect or log in, or the server stopped answering

struct Failure {
    std::string action;     // what was being done: "cannot read the statements of <luid:1>"
    int code = 0;           // the library's result code; 0 for a failure of the tool itself
    std::string message;    // the library's message for `code`, or the tool's own words
    std::string firstText;  // the server's first text (of its last status line)
    std::string secondText; // its second text, or a path parser's message
    // When set, what happened and what to do in the tool's words; it
    // replaces the action and the library's message.
    std::string explanation;
    int exitCode = EXIT_CODE_FAILURE;
};

// The stderr lines for a failure: "vesmer: EXPLANATION" or
// "vesmer: ACTION: MESSAGE (code N)", then one line for each server text
// that is not empty.
std::string describeFailure(const Failure &failure);

} // namespace cli

#endif
