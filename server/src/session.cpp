// Per-connection protocol state.
#include "session.h"

namespace rdfdbd {

void Session::receive(const char *data, size_t size, std::string &out)
{
    receive(data, size);
    std::string command;
    for (;;) {
        switch (nextCommand(command)) {
        case Next::None:
            return;
        case Next::TooLong:
            out += tooLongReply();
            break;
        case Next::Command:
            out += run(command, CommandContext{}).unsent;
            break;
        }
    }
}

} // namespace rdfdbd
