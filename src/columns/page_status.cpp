// page_status.cpp - see page_status.h.
#include "page_status.h"

#include "fetch_failure.h"
#include "value_write.h"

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

void describeWriteFailure(HRESULT result, const wchar_t *server, wchar_t *status, size_t capacity)
{
    const wchar_t *format = L"The change could not be saved: the server %ls refused it.";
    if (result == WRITE_E_CHANGED)
        format = L"Nothing was saved: someone else changed these values since they were shown.";
    else if (result == WRITE_E_REFUSED)
        format = L"Nothing was saved: the server %ls lets this user only read.";
    else if (result == WRITE_E_NO_RECORD)
        format = L"Nothing was saved: this file has no Vesmer marker in its name.";
    else if (result == E_OUTOFMEMORY)
        format = L"Out of memory: the change may not have been saved whole.";
    else if (result == FETCH_E_NO_ANSWER)
        format = L"The change may not have been saved whole: the server %ls did not answer in time.";
    else if (result == FETCH_E_LOGIN_REFUSED)
        format = L"Nothing was saved: the server %ls refused the login (check the UserName and Password "
                 L"settings).";
    else if (result == FETCH_E_NO_DATABASE)
        format = L"Nothing was saved: the server %ls has no database of that name.";
    swprintf(status, capacity, format, server != nullptr ? server : L"");
}
