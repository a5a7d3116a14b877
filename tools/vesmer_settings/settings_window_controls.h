// settings_window_controls.h - the identifiers of the settings window's
// dialog template (settings_window.rc) and its controls, which the window
// test drives by messages.
#ifndef VESMER_SETTINGS_WINDOW_CONTROLS_H
#define VESMER_SETTINGS_WINDOW_CONTROLS_H

#define IDD_VESMER_SETTINGS 100
#define IDC_HOST 101
#define IDC_PORT 102
#define IDC_DATABASE 103
#define IDC_USER 104
#define IDC_PASSWORD 105
#define IDC_FOR_USER 106
#define IDC_FOR_MACHINE 107
#define IDC_TEST 108
#define IDC_RESULT 109
#define IDC_FACES 110

#endif
