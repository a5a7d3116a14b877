// Status codes of the protocol and the error that carries one out of the
// parser, the store or the executor up to the reply writer.
#pragma once

#include <stdexcept>
#include <string>

namespace rdfdbd {

enum StatusCode : int {
    STATUS_OK = 0,
    STATUS_UNSUPPORTED = -1,
    STATUS_SYNTAX = -2,
    STATUS_MALFORMED_LITERAL = -3,
    STATUS_SERVER = -4,
    STATUS_NO_DATABASE = -5,
    STATUS_DATA_ACCESS = -6,
    STATUS_UNAUTHORIZED = -7,
    STATUS_UNCONSTRAINED_VARIABLE = -8,
    STATUS_UNKNOWN_FORMAT = -9,
    STATUS_FILE_PERMISSIONS = -10,
};

// A failure the client is told about: a status line "#code:what:where".
class ProtocolError : public std::runtime_error {
public:
    ProtocolError(int code, std::string what, std::string where = {})
        : std::runtime_error(what), code_(code), what_(std::move(what)), where_(std::move(where))
    {
    }

    int code() const
    {
        return code_;
    }
    const std::string &text1() const
    {
        return what_;
    }
    const std::string &text2() const
    {
        return where_;
    }

private:
    int code_;
    std::string what_;
    std::string where_;
};

} // namespace rdfdbd
