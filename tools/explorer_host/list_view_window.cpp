// list_view_window.cpp - see list_view_window.h.
#include "list_view_window.h"

#include <windows.h>
#include <commctrl.h>

namespace {

const wchar_t WINDOW_CLASS[] = L"VesmerPropertyView";
const UINT_PTR CLOSE_TIMER = 1;
const int WINDOW_WIDTH = 900;
const int WINDOW_HEIGHT = 420;
const int COLUMN_WIDTHS[] = {260, 200, 200, 220};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SIZE: {
        HWND list = GetWindow(window, GW_CHILD);
        if (list != nullptr)
            MoveWindow(list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
    }
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void fillList(HWND list, const DetailsView &view)
{
    for (size_t i = 0; i < view.columnTitles.size(); ++i) {
        std::wstring title = fromUtf8(view.columnTitles[i]);
        LVCOLUMNW column = {};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.cx = COLUMN_WIDTHS[i < 4 ? i : 3];
        column.pszText = &title[0];
        column.iSubItem = static_cast<int>(i);
        SendMessageW(list, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    for (size_t row = 0; row < view.rows.size(); ++row) {
        for (size_t cell = 0; cell < view.rows[row].size(); ++cell) {
            std::wstring text = fromUtf8(view.rows[row][cell]);
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(row);
            item.iSubItem = static_cast<int>(cell);
            item.pszText = &text[0];
            SendMessageW(list, cell == 0 ? LVM_INSERTITEMW : LVM_SETITEMTEXTW, row,
                         reinterpret_cast<LPARAM>(&item));
        }
    }
}

} // namespace

bool showListViewWindow(const DetailsView &view, const std::wstring &title, unsigned milliseconds)
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = WINDOW_CLASS;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, WINDOW_CLASS, title.c_str(), WS_OVERLAPPEDWINDOW, 20, 20, WINDOW_WIDTH,
                                  WINDOW_HEIGHT, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return false;
    RECT client;
    GetClientRect(window, &client);
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, client.right,
                                client.bottom, window, nullptr, instance, nullptr);
    if (list == nullptr) {
        DestroyWindow(window);
        return false;
    }
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    fillList(list, view);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    SetTimer(window, CLOSE_TIMER, milliseconds, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}
