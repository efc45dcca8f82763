// The terminal window's procedure and its commands.
#pragma once
#include "platform/user.h"

struct MainWindowState {
    HWND splashWindow = nullptr;
    DLGPROC splashProc = nullptr;
    int16_t splashCountdown = 4;  // timer ticks until the splash closes
};
extern MainWindowState mainWindowState;

constexpr UINT TerminalTimer = 1111;

LRESULT MAINWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A modal dialog from the resources, run with a procedure instance of `proc`;
// the value its EndDialog gave.
int RunModalDialog(HWND owner, const char* name, DLGPROC proc);
