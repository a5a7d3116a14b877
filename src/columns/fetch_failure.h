// fetch_failure.h - why a fetch of a file's values failed, as HRESULTs that
// the Properties tab can name: the server did not answer, it refused the
// login, it has no such database, or the library refused the database name.
#ifndef COLVANE_FETCH_FAILURE_H
#define COLVANE_FETCH_FAILURE_H

#include "vesmerlib.h"

#include <windows.h>

// No connect, no reply within the time limit, a broken connection (or the
// server is being left alone after one of these).
const HRESULT FETCH_E_NO_ANSWER = E_UNEXPECTED;
const HRESULT FETCH_E_LOGIN_REFUSED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0201);
const HRESULT FETCH_E_NO_DATABASE = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0202);
const HRESULT FETCH_E_DATABASE_NAME = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0203);
// Any other refusal of the server that is not the file's own.
const HRESULT FETCH_E_SERVER_REFUSED = MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, 0x0204);

// The failure of a connect and login (RDFDB_ConnectWithTimeout).
HRESULT connectFailure(ResultCode code);

// What a refusal of a query (a negative status line `code`) means for the
// fetch: S_OK when it concerns the one file asked about (the file has no
// values, nothing else is lost), else the cause (no such database, access
// refused, the server failed). Either way the connection is as good as
// before and nothing waits for the server.
HRESULT refusalResult(ResultCode code);

#endif
