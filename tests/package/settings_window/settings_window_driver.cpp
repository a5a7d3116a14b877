// settings_window_driver.cpp - drives a running Vesmer Settings window by
// messages, as a person would with the keyboard, and prints what it shows.
//   settings_window_driver.exe STEP...
//     set ID TEXT     puts TEXT into the control ID (WM_SETTEXT)
//     click ID        presses the button ID (BM_CLICK)
//     await ID        waits until the control ID shows a result (not empty,
//                     not "...ing ...\u2026"), then prints it
//     print ID        prints the control's text
//     rect            prints the window's place on the screen, WxH+X+Y
//     close           closes the window
// Waits up to 20 s for the window first; exits 1 when a step fails.
#include "connection_settings_store.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::wstring controlText(HWND control)
{
    LRESULT length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    LRESULT copied = SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(copied));
    return text;
}

HWND findWindow()
{
    for (int i = 0; i < 400; ++i) {
        if (HWND window = FindWindowW(L"#32770", L"Vesmer Settings"))
            return window;
        Sleep(50);
    }
    return nullptr;
}

void printText(const std::wstring &text)
{
    std::string bytes = utf8FromWideText(text);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    HWND window = findWindow();
    if (window == nullptr) {
        std::fputs("no Vesmer Settings window\n", stderr);
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        std::wstring step = argv[i];
        if (step == L"close") {
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            continue;
        }
        if (step == L"rect") {
            RECT place;
            GetWindowRect(window, &place);
            std::printf("%ldx%ld+%ld+%ld\n", place.right - place.left, place.bottom - place.top, place.left,
                        place.top);
            std::fflush(stdout);
            continue;
        }
        if (i + 1 >= argc)
            return 1;
        HWND control = GetDlgItem(window, _wtoi(argv[++i]));
        if (control == nullptr) {
            std::fprintf(stderr, "no control %ls\n", argv[i]);
            return 1;
        }
        if (step == L"set" && i + 1 < argc) {
            SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[++i]));
        } else if (step == L"click") {
            SendMessageW(control, BM_CLICK, 0, 0);
        } else if (step == L"print") {
            printText(controlText(control));
        } else if (step == L"await") {
            std::wstring text;
            for (int wait = 0; wait < 600; ++wait) {
                text = controlText(control);
                if (!text.empty() && text.back() != L'\u2026')
                    break;
                Sleep(50);
            }
            printText(text);
        } else {
            std::fprintf(stderr, "unknown step %ls\n", step.c_str());
            return 1;
        }
    }
    return 0;
}
