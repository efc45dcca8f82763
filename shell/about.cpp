/*
 * Answers the messages of the About box, which shows VersionText and ends on OK, and of the splash
 * window, which is centred as it opens.
 */
#include "shell/about.h"

#include "resources/ids.h"
#include "shell/app.h"

BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemText(dialog, IdVersion, VersionText);
            return FALSE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IdOk) EndDialog(dialog, 1);
            return TRUE;  // Escape and Close arrive as other ids and leave the box open
        default: return FALSE;
    }
}

BOOL SPLASHDLGPROC(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG) return FALSE;
    RECT frame;
    GetWindowRect(dialog, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // On a screen 1024 wide, a frame 300 wide gets x (1024 - 300) / 2 = 362.
    MoveWindow(dialog, (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
               width, height, FALSE);
    return FALSE;
}
