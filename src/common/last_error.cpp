// last_error.cpp - storage and setters of the last-error texts.
#include "last_error.h"

#include "text.h"

char lastErrorText1[LAST_ERROR_TEXT1_CAPACITY];
char lastErrorText2[LAST_ERROR_TEXT2_CAPACITY];

void clearLastError(void)
{
    lastErrorText1[0] = '\0';
    lastErrorText2[0] = '\0';
}

void setLastErrorTexts(const char *text1, const char *text2)
{
    clearLastError();
    if (text1 != nullptr)
        copyStringBounded(lastErrorText1, sizeof lastErrorText1, text1);
    if (text2 != nullptr)
        copyStringBounded(lastErrorText2, sizeof lastErrorText2, text2);
}

void setLastErrorRanges(const char *begin1, const char *end1, const char *begin2, const char *end2)
{
    copyRangeBounded(lastErrorText1, sizeof lastErrorText1, begin1, end1);
    copyRangeBounded(lastErrorText2, sizeof lastErrorText2, begin2, end2);
}

int failWith(int code)
{
    clearLastError();
    return code;
}
