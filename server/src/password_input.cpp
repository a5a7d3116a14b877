// password_input.cpp - see password_input.h.
#include "password_input.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <stdexcept>

namespace rdfdbd {

namespace {

// Gives nullopt when the input ends before any character is read, so an empty line stays distinct
// from no line; `secret` followed by CR LF gives `secret`.
std::optional<std::string> readLine(std::istream &in)
{
    std::string line;
    if (!std::getline(in, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// One line from the terminal on standard input, not shown as it is typed.
// Echo goes off before the prompt shows, so nothing typed after it is seen.
std::optional<std::string> readHidden(const std::string &prompt)
{
    termios saved{};
    // Fails when standard input is no terminal; the settings are then neither changed nor put
    // back.
    const bool hidden = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (hidden) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Still echoes the newline, so the next output starts on a fresh line although the typed
        // text stays hidden.
        quiet.c_lflag |= ECHONL;
        // TCSAFLUSH also discards input that was typed ahead but not yet read.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::cerr << prompt << std::flush;
    std::optional<std::string> line = readLine(std::cin);
    if (hidden)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    return line;
}

} // namespace

std::optional<std::string> acceptNewPassword(const std::optional<std::string> &first,
                                             const std::optional<std::string> *again, std::string *refusal)
{
    if (!first)
        *refusal = "no password given";
    else if (first->empty())
        *refusal = "an empty password is refused";
    else if (again != nullptr && *again != first)
        *refusal = "the two passwords differ";
    else
        return first;
    return std::nullopt;
}

std::string readNewPassword(const std::string &user)
{
    std::string refusal;
    std::optional<std::string> password;
    if (isatty(STDIN_FILENO)) {
        const std::optional<std::string> first = readHidden("New password for " + user + ": ");
        const bool confirm = first && !first->empty();
        // An end of input at the second prompt leaves a non-null pointer to an empty optional,
        // which acceptNewPassword reports as two passwords that differ; no second prompt appears
        // when the first is already refused.
        const std::optional<std::string> again =
            confirm ? readHidden("The same password again: ") : std::nullopt;
        password = acceptNewPassword(first, confirm ? &again : nullptr, &refusal);
    } else {
        password = acceptNewPassword(readLine(std::cin), nullptr, &refusal);
    }
    if (!password)
        throw std::runtime_error(refusal + "; nothing changed");
    return *password;
}

} // namespace rdfdbd
