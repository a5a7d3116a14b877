// settings_watch.h - noticing a change of the settings while Colvane runs.
//
// The keys under Software\Vesmer of HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE (or Software itself while there is no Vesmer key) are
// watched with RegNotifyChangeKeyValue; a fetch asks, for the cost of one
// wait of no time, whether anything changed since it last asked. The
// system also signals the watch when the thread that armed it ends, which
// only costs one needless reading.
#ifndef COLVANE_SETTINGS_WATCH_H
#define COLVANE_SETTINGS_WATCH_H

// Arms the watch (at load); without it, no change is ever noticed.
void startSettingsWatch();

// Whether the settings may have changed since the last call; the watch is
// armed again. Any number of threads may ask at once: one of them is told.
bool settingsMayHaveChanged();

// Ends the watch (at unload).
void stopSettingsWatch();

#endif
