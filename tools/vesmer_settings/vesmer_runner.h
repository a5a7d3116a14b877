// vesmer_runner.h - running the vesmer.exe beside this program and reading
// what it prints, so that the settings window says exactly what the tool
// says (its connection messages, `vesmer faces`).
#ifndef VESMER_SETTINGS_VESMER_RUNNER_H
#define VESMER_SETTINGS_VESMER_RUNNER_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

struct VesmerRun {
    bool started = false; // false: vesmer.exe could not be started
    DWORD exitCode = 0;
    std::wstring output; // stdout and stderr as it printed them (UTF-8), CR LF line ends
};

// Runs "vesmer.exe ARGUMENTS" from this program's folder, without a
// console window, with `environment` added to this process's own (any
// VESMER_* variable of its own left out), and waits at most `limit`
// milliseconds before it ends the program.
VesmerRun runVesmer(const std::wstring &arguments,
                    const std::vector<std::pair<std::wstring, std::wstring>> &environment, DWORD limit);

#endif
