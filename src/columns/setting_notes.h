// setting_notes.h - the settings whose stored number was refused (out of
// its range) and replaced by the default, so that the tab can say why the
// value it uses is not the one stored.
#ifndef COLVANE_SETTING_NOTES_H
#define COLVANE_SETTING_NOTES_H

#include <windows.h>

enum class NotedSetting {
    PORT,
    TIMEOUT_MILLISECONDS,
    RETRY_MILLISECONDS,
    CACHE_MILLISECONDS,
    COUNT
};

// Records the latest reading of one setting: `refused` with the value
// found and the default used instead, or not refused (the note goes).
void noteSetting(NotedSetting setting, bool refused, DWORD found, DWORD used);

// Every refused setting as one UTF-16 text ("The Port setting 112659 is out
// of range; 7001 is used." and so on) in a new block of memAlloc; null when
// there is none or without memory.
wchar_t *settingNotesText();

#endif
