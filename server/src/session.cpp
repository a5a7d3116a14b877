// Per-connection protocol state.
#include "session.h"

namespace rdfdbd {

void Session::receive(const char *data, size_t size, std::string &out)
{
    framer_.append(data, size);
    std::string command;
    for (;;) {
        switch (framer_.next(command)) {
        case CommandFramer::Next::None:
            return;
        case CommandFramer::Next::TooLong:
            out += executor_.commandTooLong();
            break;
        case CommandFramer::Next::Command:
            out += executor_.execute(command, state_);
            break;
        }
    }
}

} // namespace rdfdbd
