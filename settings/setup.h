// The Setup dialog and its preview control.
#pragma once
#include <cstdint>

#include "platform/user.h"

struct SetupState {
    COLORREF workingFgcolor = 0;     // text colour being edited
    COLORREF workingBgcolor = 0;     // background colour being edited
    char pendingFace[32] = {};       // face of the font last chosen
    int16_t pendingFontHeight = 0;   // its height; 0 when no chosen font waits to be saved
    HFONT previewFont = nullptr;     // the font the preview draws in
};
extern SetupState setup;

BOOL SETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TEXTEXAMPLEWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
