// session.h - the tool's one connection to the server, made when a command
// first needs it and closed when the session ends.
#ifndef VESMER_CLI_SESSION_H
#define VESMER_CLI_SESSION_H

#include <string>

#include "failure.h"
#include "settings.h"
#include "vesmerlib.h"

namespace cli {

// The library's message for `code` and the server's two texts as they stand now.
Failure libraryFailure(const std::string &action, int code);

class Session {
public:
    explicit Session(const Settings &settings);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The logged-in RDFDB connection; null with `failure` filled when it
    // cannot be made (exit status 3). A failed attempt is not repeated.
    RdfdbConnection *rdfdb(Failure &failure);
    // A metadata connection over it for the chosen database.
    MetadataConnection *metadata(Failure &failure);
    const Settings &settings() const
    {
        return settings_;
    }

private:
    Settings settings_;
    RdfdbConnection *rdfdb_ = nullptr;
    MetadataConnection *metadata_ = nullptr;
    bool rdfdbTried_ = false;
    bool metadataTried_ = false;
    Failure rdfdbFailure_;
    Failure metadataFailure_;
};

} // namespace cli

#endif
