// Status codes of the protocol and the error that carries one out of the
// parser, the store or the executor up to the reply writer.
#pragma once

#include <stdexcept>
#include <string>

namespace rdfdbd {

enum StatusCode : int {
    kStatusOk = 0,
    kStatusUnsupported = -1,
    kStatusSyntax = -2,
    kStatusMalformedLiteral = -3,
    kStatusServer = -4,
    kStatusNoDatabase = -5,
    kStatusDataAccess = -6,
    kStatusUnauthorized = -7,
    kStatusUnconstrainedVariable = -8,
    kStatusUnknownFormat = -9,
    kStatusFilePermissions = -10,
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
