// page_status.cpp - see page_status.h.
#include "page_status.h"

#include "fetch_failure.h"

#include <stdio.h>

void describeLookupFailure(HRESULT result, const wchar_t *server, wchar_t *status, size_t capacity)
{
    const wchar_t *format = L"The values cannot be shown.";
    if (result == E_OUTOFMEMORY)
        format = L"Out of memory: the values cannot be shown.";
    else if (result == FETCH_E_NO_ANSWER)
        format = L"The server %ls did not answer in time.";
    else if (result == FETCH_E_LOGIN_REFUSED)
        format = L"The server %ls refused the login: check the UserName and Password settings.";
    else if (result == FETCH_E_NO_DATABASE)
        format = L"The server %ls has no database of that name: check the DatabaseName setting.";
    else if (result == FETCH_E_DATABASE_NAME)
        format = L"The DatabaseName setting is not a database name (letters, digits, \"_\", \"-\" and \".\" "
                 L"only).";
    else if (result == FETCH_E_SERVER_REFUSED)
        format = L"The server %ls refused the request.";
    swprintf(status, capacity, format, server != nullptr ? server : L"");
}
