// Reading the new password of "rdfdbd passwd": from a terminal, asked twice
// without echo; otherwise the first line of standard input.
#pragma once

#include <optional>
#include <string>

namespace rdfdbd {

// The password the lines give, or nothing with the reason in *refusal:
// no line at all, an empty password (a CR before the LF does not count),
// or, when it was asked twice (`again` given), two that differ. A server
// may listen beyond loopback, so an empty password is never taken.
std::optional<std::string> acceptNewPassword(const std::optional<std::string> &first,
                                             const std::optional<std::string> *again, std::string *refusal);

// Reads the new password of `user` from standard input: on a terminal
// with a prompt on standard error, echo off, and a second time to
// confirm; otherwise one line. Throws std::runtime_error with the refusal.
std::string readNewPassword(const std::string &user);

} // namespace rdfdbd
