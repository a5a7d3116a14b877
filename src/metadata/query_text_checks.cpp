// query_text_checks.cpp - see query_text_checks.h.
#include "query_text_checks.h"

bool isValidDatabaseName(const char *name)
{
    if (name == nullptr || *name == '\0')
        return false;
    for (const char *p = name; *p != '\0'; ++p) {
        char c = *p;
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

bool isSafeUri(const char *uri)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(uri); *p != 0; ++p)
        if (*p == '>' || *p < 0x20)
            return false;
    return true;
}
