// setting_notes.cpp - see setting_notes.h.
#include "setting_notes.h"

#include "column_text.h"
#include "slim_lock.h"

#include <stdio.h>
#include <string.h>

namespace {

const char *const SETTING_NAMES[] = {"Port", "TimeoutMilliseconds", "RetryMilliseconds", "CacheMilliseconds"};
static_assert(sizeof SETTING_NAMES / sizeof SETTING_NAMES[0] == static_cast<size_t>(NotedSetting::COUNT),
              "a name per setting");

struct Note {
    bool refused;
    DWORD found;
    DWORD used;
};

SlimLock notesLock = SLIM_LOCK_INIT;
Note notes[static_cast<size_t>(NotedSetting::COUNT)];

} // namespace

void noteSetting(NotedSetting setting, bool refused, DWORD found, DWORD used)
{
    lockExclusive(&notesLock);
    notes[static_cast<size_t>(setting)] = Note{refused, found, used};
    unlockExclusive(&notesLock);
}

wchar_t *settingNotesText()
{
    char text[512] = "";
    size_t length = 0;
    lockShared(&notesLock);
    for (size_t i = 0; i < static_cast<size_t>(NotedSetting::COUNT); ++i) {
        if (!notes[i].refused || length >= sizeof text)
            continue;
        int written = snprintf(text + length, sizeof text - length,
                               "%sThe %s setting %lu is out of range; %lu is used.", length != 0 ? " " : "",
                               SETTING_NAMES[i], static_cast<unsigned long>(notes[i].found),
                               static_cast<unsigned long>(notes[i].used));
        if (written > 0)
            length += static_cast<size_t>(written);
    }
    unlockShared(&notesLock);
    return length != 0 ? convertUtf8ToWide(text) : nullptr;
}
