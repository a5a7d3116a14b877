// result_codes.cpp - the fixed message of every result code, and VL_GetLastError.
#include "vesmerlib.h"

#include "last_error.h"

namespace {

struct CodeMessage {
    int code;
    const char *message;
};

// The texts are the system's own and are kept exactly as they stand.
const CodeMessage messages[] = {
    {VL_OK, "No error. Nothing is wrong."},
    {VL_E_ERROR, "An error occurred."},
    {VL_E_INVALID_PARAMETER,
     "VesmerLib/TrivakLib was passed an invalid parameter, contact the developer(s) of this application."},
    {VL_E_OUT_OF_MEMORY, "VesmerLib/TrivakLib was unable to allocate enough memory."},
    {VL_E_BAD_REPLY,
     "RDFDB returned data in a different format than VesmerLib anticipated, contact the developer(s) of VesmerLib."},
    {VL_E_INVALID_DATA_TYPE,
     "VesmerLib/TrivakLib was passed a value with an invalid data type, contact the developer(s) of this application."},
    {VL_E_NETWORK, "TrivakLib encountered a network error (possibly RDFDB was stopped or restarted)."},
    {VL_E_FILE_NOT_FOUND, "The file wasn't found."},
    {VL_E_FILE_OPEN, "VesmerLib can't open the file."},
    {VL_E_FILE_PRESENT, "This file is already present in the Vesmer."},
    {RDFDB_E_HOST_NOT_FOUND, "The host where RDFDB should be wasn't not found."},
    {RDFDB_E_SERVER_TYPE, "TrivakLib doesn't support the type of server it was asked to connect to."},
    {RDFDB_E_QUERY_TYPE, "TrivakLib doesn't support the type of query it was asked to issue."},
    {VL_E_UNTRANSLATABLE, "The specified query can't be translated to a query type the server supports."},
    {VL_E_CHANGED, "The values were changed since they were read; nothing was written."},
    {VL_E_INVALID_FLAG,
     "VesmerLib/TrivakLib was given an invalid flag, please contact the developer(s) of this application."},
    {VL_E_SYNTAX, "The query/key/path you entered contained a (syntax) error."},
    {RDFDB_E_BUSY,
     "TrivakLib is already processing a query! Please contact the developer(s) of this application."},
    {RDFDB_E_NO_QUERY,
     "This program tried to retrieve results from a query while no query was opened. Please contact the developer(s) of this application."},
    {RDFDB_E_LINE_TOO_LONG, "RDFDB returned a line that was larger than I could read."},
    {RDFDB_E_NO_MORE_RESULTS, "No more results (usually this shouldn't be regarded as an error)."},
    {VL_E_CONNECTION_QUERYING,
     "An operation was attempted on a connection while this connection was querying."},
    {VL_E_GLUE, "A glue library returned an error."},
    {RDFDB_E_QUERY_UNSUPPORTED, "RDFDB doesn't know how to handle this kind of query."},
    {RDFDB_E_QUERY_SYNTAX,
     "The query that was sent to RDFDB contained a syntax error (contact the developer(s) of this application if you didn't enter a raw query)."},
    {RDFDB_E_MALFORMED_LITERAL,
     "The query contained a malformed literal. (the developer(s) of VesmerLib needs to check whether this is the correct description)"},
    {RDFDB_E_SERVER, "RDFDB encountered an error."},
    {RDFDB_E_NO_DATABASE, "The database doesn't exist."},
    {RDFDB_E_DATA_ACCESS, "RDFDB couldn't access the data."},
    {RDFDB_E_UNAUTHORIZED, "Unauthorized access."},
    {RDFDB_E_UNCONSTRAINED_VARIABLE, "RDFDB encountered an unconstrained variable in the select clause."},
    {RDFDB_E_UNKNOWN_FORMAT, "The file format is unknown to RDFDB."},
    {RDFDB_E_FILE_PERMISSIONS, "RDFDB didn't have the right file permissions."},
};

const char UNKNOWN_MESSAGE[] = "Unkown error";

const char *messageOf(int code)
{
    for (const CodeMessage &entry : messages)
        if (entry.code == code)
            return entry.message;
    return UNKNOWN_MESSAGE;
}

} // namespace

extern "C" ResultCode VL_CALL VL_GetLastError(int code, int selector, const char **text)
{
    if (text == nullptr)
        return failWith(VL_E_INVALID_PARAMETER);
    switch (selector) {
    case VL_ERRTEXT_MESSAGE:
        *text = messageOf(code);
        return VL_OK;
    case VL_ERRTEXT_SECOND:
        *text = lastErrorText2;
        return VL_OK;
    case VL_ERRTEXT_FIRST:
        *text = lastErrorText1;
        return VL_OK;
    default:
        return VL_E_INVALID_FLAG;
    }
}
