// session.cpp - connecting, logging in and closing for one run of the tool.
#include "session.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "common/memory.h"
#include "platform.h"

namespace cli {

namespace {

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

Session::Session(const ConnectionOptions &options, std::string environmentPassword)
    : options_(options), environmentPassword_(std::move(environmentPassword))
{
}

Session::~Session()
{
    if (metadata_)
        VL_Disconnect(metadata_);
    if (rdfdb_)
        RDFDB_Disconnect(rdfdb_);
    wipeMemory(environmentPassword_.data(), environmentPassword_.size());
}

bool Session::readPassword(std::string &password, Failure &failure)
{
    if (options_.passwordFile.empty()) {
        password = environmentPassword_;
        return true;
    }
    std::ifstream file(pathFromUtf8(options_.passwordFile), std::ios::binary);
    if (!file) {
        failure.action = "cannot read the password file '" + options_.passwordFile + "'";
        failure.message = std::strerror(errno);
        return false;
    }
    // The first line is the password; an empty file is the empty password.
    std::getline(file, password);
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

RdfdbConnection *Session::rdfdb(Failure &failure)
{
    if (!rdfdbTried_) {
        rdfdbTried_ = true;
        std::string password;
        if (readPassword(password, rdfdbFailure_)) {
            RdfdbCredentials credentials = {options_.user.c_str(), password.c_str()};
            int code = RDFDB_Connect(options_.host.c_str(), options_.port, 0, &credentials, &rdfdb_);
            if (code != VL_OK) {
                rdfdb_ = nullptr;
                rdfdbFailure_ = libraryFailure("cannot connect to " + options_.host + ":" +
                                                   std::to_string(options_.port) + " as " + options_.user,
                                               code);
            }
        }
        wipeMemory(password.data(), password.size()); // the library keeps its own copy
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
            int code = VL_Connect(connection, options_.database.c_str(), &metadata_);
            if (code != VL_OK) {
                metadata_ = nullptr;
                // The name is spliced into every query, so the library takes
                // only letters, digits, "_", "-" and ".".
                std::string action = "cannot use the database name '" + options_.database + "'";
                if (code == VL_E_INVALID_PARAMETER)
                    action += " (letters, digits, _ - . only)";
                metadataFailure_ = libraryFailure(action, code);
            }
        }
    }
    if (!metadata_)
        failure = metadataFailure_;
    return metadata_;
}

} // namespace cli
