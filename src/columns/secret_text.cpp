// secret_text.cpp - see secret_text.h.
#include "secret_text.h"

#include "common/memory.h"

#include <string.h>
#include <windows.h>

void releaseSecretText(char *text)
{
    if (text == nullptr)
        return;
    wipeMemory(text, strlen(text));
    memFree(text);
}
