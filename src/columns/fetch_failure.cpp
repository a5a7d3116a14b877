// fetch_failure.cpp - see fetch_failure.h.
#include "fetch_failure.h"

HRESULT connectFailure(ResultCode code)
{
    if (code >= 0)
        return FETCH_E_NO_ANSWER;
    HRESULT refused = refusalResult(code);
    return refused != S_OK ? refused : FETCH_E_SERVER_REFUSED;
}

HRESULT refusalResult(ResultCode code)
{
    switch (code) {
    case RDFDB_E_NO_DATABASE:
        return FETCH_E_NO_DATABASE;
    case RDFDB_E_UNAUTHORIZED:
        return FETCH_E_LOGIN_REFUSED;
    case RDFDB_E_SERVER:
    case RDFDB_E_DATA_ACCESS:
    case RDFDB_E_FILE_PERMISSIONS:
        return FETCH_E_SERVER_REFUSED;
    default:
        return S_OK;
    }
}
