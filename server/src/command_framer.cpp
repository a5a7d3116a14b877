// Command framing.
#include "command_framer.h"

#include <string_view>

namespace rdfdbd {
namespace {

constexpr std::string_view MARK = "</>";
constexpr size_t LONGEST_TERMINATOR = 5; // "</>\r\n"

// Where the first terminator starts and how long it is: "</>" then LF, or
// CR LF (blanks in commands include CR, so a client that ends its lines
// with CR LF is understood). npos when none is complete yet.
size_t findTerminator(std::string_view buffer, size_t from, size_t &length)
{
    for (size_t at = buffer.find(MARK, from); at != std::string_view::npos; at = buffer.find(MARK, at + 1)) {
        const std::string_view rest = buffer.substr(at + MARK.size());
        if (rest.substr(0, 1) == "\n") {
            length = MARK.size() + 1;
            return at;
        }
        if (rest.substr(0, 2) == "\r\n") {
            length = MARK.size() + 2;
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

void CommandFramer::keepTail()
{
    // Keep only what could begin a terminator split by a read.
    if (buffer_.size() > LONGEST_TERMINATOR - 1)
        buffer_.erase(0, buffer_.size() - (LONGEST_TERMINATOR - 1));
    if (buffer_.capacity() > maxCommandBytes_)
        buffer_.shrink_to_fit(); // a skipped command gives its memory back
    searchedUpTo_ = buffer_.size();
}

CommandFramer::Next CommandFramer::next(std::string &command)
{
    for (;;) {
        const size_t from =
            searchedUpTo_ >= LONGEST_TERMINATOR - 1 ? searchedUpTo_ - (LONGEST_TERMINATOR - 1) : 0;
        size_t length = 0;
        const size_t end = findTerminator(buffer_, from, length);
        if (end == std::string_view::npos) {
            searchedUpTo_ = buffer_.size();
            if (skipping_) {
                keepTail();
                return Next::None;
            }
            if (buffer_.size() <= maxCommandBytes_)
                return Next::None;
            skipping_ = true;
            keepTail();
            return Next::TooLong;
        }
        const bool wasSkipping = skipping_;
        skipping_ = false;
        size_t textEnd = end;
        while (textEnd > 0 && (buffer_[textEnd - 1] == ' ' || buffer_[textEnd - 1] == '\t'))
            --textEnd;
        if (!wasSkipping && end <= maxCommandBytes_)
            command.assign(buffer_, 0, textEnd);
        buffer_.erase(0, end + length);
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
