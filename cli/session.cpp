// session.cpp - connecting, logging in and closing for one run of the tool.
#include "session.h"

#include "common/memory.h"
#include "connect_failure.h"
#include "platform.h"

namespace cli {

namespace {

// Overwrites a secret before its memory goes back to the heap.
void wipe(std::string &secret)
{
    wipeMemory(&secret[0], secret.size());
    secret.clear();
}

std::string lastErrorText(int selector)
{
    const char *text = nullptr;
    if (VL_GetLastError(0, selector, &text) != VL_OK || !text)
        return "";
    return text;
}

} // namespace

Failure libraryFailure(const std::string &action, int code)
{
    Failure failure;
    failure.action = action;
    failure.code = code;
    const char *message = nullptr;
    if (VL_GetLastError(code, VL_ERRTEXT_MESSAGE, &message) == VL_OK && message)
        failure.message = message;
    failure.firstText = lastErrorText(VL_ERRTEXT_FIRST);
    failure.secondText = lastErrorText(VL_ERRTEXT_SECOND);
    return failure;
}

Session::Session(const Settings &settings) : settings_(settings)
{
}

Session::~Session()
{
    if (metadata_)
        VL_Disconnect(metadata_);
    if (rdfdb_)
        RDFDB_Disconnect(rdfdb_);
    wipe(settings_.password);
}

RdfdbConnection *Session::rdfdb(Failure &failure)
{
    if (!rdfdbTried_) {
        rdfdbTried_ = true;
        clearSystemError();
        RdfdbCredentials credentials = {settings_.user.c_str(), settings_.password.c_str()};
        int code = settings_.timeoutMilliseconds > 0
                       ? RDFDB_ConnectWithTimeout(settings_.host.c_str(), settings_.port, 0, &credentials,
                                                  settings_.timeoutMilliseconds, &rdfdb_)
                       : RDFDB_Connect(settings_.host.c_str(), settings_.port, 0, &credentials, &rdfdb_);
        bool connectionBroke = lastSystemErrorBrokeAConnection();
        std::string reason = lastSystemErrorText();
        wipe(settings_.password); // the library keeps its own copy
        if (code != VL_OK) {
            rdfdb_ = nullptr;
            rdfdbFailure_ = libraryFailure("", code);
            explainConnectFailure(settings_, reason, rdfdbFailure_, connectionBroke);
        }
    }
    if (!rdfdb_)
        failure = rdfdbFailure_;
    return rdfdb_;
}

MetadataConnection *Session::metadata(Failure &failure)
{
    if (!metadataTried_) {
        metadataTried_ = true;
        RdfdbConnection *connection = rdfdb(metadataFailure_);
        if (connection) {
            // The name was checked with the settings, so only memory can fail here.
            int code = VL_Connect(connection, settings_.database.c_str(), &metadata_);
            if (code != VL_OK) {
                metadata_ = nullptr;
                metadataFailure_ =
                    libraryFailure("cannot use the database '" + settings_.database + "'", code);
            }
        }
    }
    if (!metadata_)
        failure = metadataFailure_;
    return metadata_;
}

} // namespace cli
