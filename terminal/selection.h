// Mouse selection of a rectangle of cells, copy to the clipboard, paste to the
// host; a drag's cells also become the primary selection, which the middle
// button pastes.
#pragma once
#include <cstdint>

#include "platform/user.h"

struct Selection {
    uint16_t selecting = 0;  // 1 while the left button is held after a press in the window
    RECT selectionRect;      // client pixels, snapped to cell edges
};
extern Selection selection;

void SelectionButtonDown(HWND hwnd, int x, int y);
void SelectionPointerMove(HWND hwnd, int x, int y);
void SelectionButtonUp();
void CopySelection(HWND hwnd);
void PasteClipboard(HWND hwnd);
void PastePrimarySelection(HWND hwnd);
// The window's screen text for a screen reader (SetScreenTextProc): the rows
// shown, as Copy takes their cells, trailing blanks left out; the cursor while
// the live screen is shown; the selected block of cells.
void FillScreenText(HWND hwnd, SCREENTEXT* text);
