// Command framing.
#include "command_framer.h"

#include <string_view>

namespace rdfdbd {
namespace {

constexpr std::string_view TERMINATOR = "</>\n";

} // namespace

CommandFramer::Next CommandFramer::next(std::string &command)
{
    for (;;) {
        const size_t from =
            searchedUpTo_ >= TERMINATOR.size() - 1 ? searchedUpTo_ - (TERMINATOR.size() - 1) : 0;
        const size_t end = std::string_view(buffer_).find(TERMINATOR, from);
        if (end == std::string_view::npos) {
            searchedUpTo_ = buffer_.size();
            if (skipping_ || buffer_.size() <= maxCommandBytes_) {
                if (skipping_ && buffer_.size() > TERMINATOR.size()) {
                    // Keep only what could begin a terminator split by a read.
                    buffer_.erase(0, buffer_.size() - (TERMINATOR.size() - 1));
                    searchedUpTo_ = buffer_.size();
                }
                return Next::None;
            }
            skipping_ = true;
            buffer_.erase(0, buffer_.size() - (TERMINATOR.size() - 1));
            searchedUpTo_ = buffer_.size();
            return Next::TooLong;
        }
        const bool wasSkipping = skipping_;
        skipping_ = false;
        size_t textEnd = end;
        while (textEnd > 0 && (buffer_[textEnd - 1] == ' ' || buffer_[textEnd - 1] == '\t'))
            --textEnd;
        if (!wasSkipping)
            command.assign(buffer_, 0, textEnd);
        buffer_.erase(0, end + TERMINATOR.size());
        searchedUpTo_ = 0;
        if (wasSkipping)
            continue;
        // A command that arrived whole but beyond the limit is refused too.
        if (end > maxCommandBytes_)
            return Next::TooLong;
        return Next::Command;
    }
}

} // namespace rdfdbd
