// Painting of the terminal window, the caret and the scroll-back view.
#pragma once
#include <cstdint>

#include "platform/user.h"

constexpr int LiveViewTop = 275;

struct DisplayState {
    int32_t viewTop = LiveViewTop;  // buffer line shown in window row 0, 1 to 275
    uint16_t hasCaret = 0;          // set while the terminal window holds the caret
    uint16_t sizeLimited = 0;       // set by the creation handler: 24-row height limit
};
extern DisplayState display;

void PaintTerminal(HWND hwnd);
void ActivateTerminal(HWND hwnd, WPARAM code);
void ScrollView(HWND hwnd, WPARAM wParam);
void LimitTerminalSize(MINMAXINFO* info);
void SetUpScrollBar(HWND hwnd);
void ReturnToLiveView(HWND hwnd);
