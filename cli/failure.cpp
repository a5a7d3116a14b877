// failure.cpp - the stderr lines that tell a failure.
#include "failure.h"

namespace cli {

std::string describeFailure(const Failure &failure)
{
    std::string out = "vesmer: ";
    if (!failure.explanation.empty()) {
        out += failure.explanation;
    } else {
        out += failure.action;
        if (!failure.message.empty())
            out += ": " + failure.message;
        if (failure.code != 0)
            out += " (code " + std::to_string(failure.code) + ")";
    }
    out += "\n";
    if (!failure.firstText.empty())
        out += "vesmer: server: " + failure.firstText + "\n";
    if (!failure.secondText.empty())
        out += "vesmer: server: " + failure.secondText + "\n";
    return out;
}

} // namespace cli
