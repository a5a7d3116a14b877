// Cuts a connection's byte stream into commands, each ended by "</>\n" or
// "</>\r\n" (normally preceded by a space, which is dropped with any other
// trailing blanks). A command that grows beyond the limit without its terminator is
// reported once and its bytes are skipped up to its terminator.
#pragma once

#include <cstddef>
#include <string>

namespace rdfdbd {

constexpr size_t MAX_COMMAND_BYTES = 1u << 20;

class CommandFramer {
public:
    explicit CommandFramer(size_t maxCommandBytes = MAX_COMMAND_BYTES) : maxCommandBytes_(maxCommandBytes)
    {
    }

    void append(const char *data, size_t size)
    {
        buffer_.append(data, size);
    }

    // The limit for the commands still to come (smaller before a login).
    void setMaxCommandBytes(size_t maxCommandBytes)
    {
        maxCommandBytes_ = maxCommandBytes;
    }
    size_t maxCommandBytes() const
    {
        return maxCommandBytes_;
    }

    enum class Next {
        None,
        Command,
        TooLong
    };
    // Command: `command` holds the next command's text. TooLong: a command
    // overran the limit (reported once per command). None: need more bytes.
    Next next(std::string &command);

    // Bytes of an unfinished command are waiting (a client that stops
    // sending now leaves a command half-written).
    bool hasPartialCommand() const
    {
        return !buffer_.empty() || skipping_;
    }

private:
    void keepTail();

    std::string buffer_;
    size_t searchedUpTo_ = 0; // bytes already searched for the terminator
    size_t maxCommandBytes_;
    bool skipping_ = false;
};

} // namespace rdfdbd
