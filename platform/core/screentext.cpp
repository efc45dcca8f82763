// The text of a window whose content the program draws, kept for the backend
// to hand to assistive technology: the core only holds the window's procedure
// and calls it when the backend asks.
#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

BOOL SetScreenTextProc(HWND hwnd, SCREENTEXTPROC proc) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    w->screenText = proc;
    return TRUE;
}

bool core::ScreenText(HWND hwnd, SCREENTEXT* text) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || !w->screenText) return false;
    *text = {};
    w->screenText(hwnd, text);
    return true;
}
