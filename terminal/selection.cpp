#include "terminal/selection.h"

#include <algorithm>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "settings/settings.h"
#include "telnet/keyboard.h"
#include "terminal/display.h"
#include "terminal/screen.h"

Selection selection;

namespace {

int Snap(int p, int size) { return ((p + 1) / size) * size; }

// Inverting twice restores the pixels, so the same call shows and removes the highlight.
void InvertSelection(HWND hwnd) {
    HDC dc = GetDC(hwnd);
    InvertRect(dc, &selection.selectionRect);
    ReleaseDC(hwnd, dc);
}

// The selected cells of the lines shown, row by row, each row ended by CR LF,
// in a new block: what Copy puts on the clipboard. Null when no block can be had.
HGLOBAL SelectionText() {
    const RECT r = selection.selectionRect;
    const int firstRow = r.top / terminalFonts.cellHeight, endRow = r.bottom / terminalFonts.cellHeight;
    const int firstColumn = r.left / terminalFonts.cellWidth, endColumn = r.right / terminalFonts.cellWidth;
    // Sized from the rectangle: a drag to the last pixel row takes in a 25th row.
    const int rows = endRow > firstRow ? endRow - firstRow : 0;
    const int columns = endColumn > firstColumn ? endColumn - firstColumn : 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(rows * (columns + 2) + 1));
    char* text = static_cast<char*>(GlobalLock(block));
    if (!text) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    char* out = text;
    for (int row = firstRow; row < endRow; ++row) {
        const int line = display.viewTop + row;
        for (int c = firstColumn; c < endColumn; ++c)
            *out++ = (screenBuffer && line < BufferLines && c < ScreenColumns) ? char(LineChars(line)[c]) : ' ';
        *out++ = '\r';
        *out++ = '\n';
    }
    *out = '\0';
    GlobalUnlock(block);
    return block;
}

// Each byte of a text block goes to the host as a typed character, up to its zero byte.
void TypeBlock(HGLOBAL data) {
    const auto* text = static_cast<const unsigned char*>(GlobalLock(data));
    if (!text) return;
    for (const unsigned char* p = text; *p; ++p) SendTypedChar(*p);
    GlobalUnlock(data);
}

}  // namespace

void SelectionButtonDown(HWND hwnd, int x, int y) {
    selection.selecting = 1;
    InvertSelection(hwnd);
    RECT& r = selection.selectionRect;
    r.left = Snap(x, terminalFonts.cellWidth);
    r.top = Snap(y, terminalFonts.cellHeight);
    r.right = r.left;
    r.bottom = r.top;
}

void SelectionPointerMove(HWND hwnd, int x, int y) {
    if (!selection.selecting) return;
    InvertSelection(hwnd);
    selection.selectionRect.right = Snap(x, terminalFonts.cellWidth);
    selection.selectionRect.bottom = Snap(y, terminalFonts.cellHeight) + terminalFonts.cellHeight;
    InvertSelection(hwnd);
}

void SelectionButtonUp() {
    const bool dragged = selection.selecting;
    selection.selecting = 0;
    // A drag that selected cells offers their text as the primary selection; the selection stays.
    const RECT& r = selection.selectionRect;
    if (!dragged || r.right <= r.left || r.bottom <= r.top) return;
    if (HGLOBAL block = SelectionText()) SetPrimarySelectionData(CF_TEXT, block);
}

void CopySelection(HWND hwnd) {
    const RECT r = selection.selectionRect;
    if (r.top == r.bottom || r.left == r.right) return;
    HGLOBAL block = SelectionText();
    OpenClipboard(hwnd);
    EmptyClipboard();
    if (block) SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    InvertSelection(hwnd);
    selection.selectionRect = {};
}

void PasteClipboard(HWND hwnd) {
    OpenClipboard(hwnd);
    if (HGLOBAL data = GetClipboardData(CF_TEXT)) TypeBlock(data);
    CloseClipboard();
}

void PastePrimarySelection(HWND) {
    if (HGLOBAL data = GetPrimarySelectionData(CF_TEXT)) TypeBlock(data);
}

void FillScreenText(HWND, SCREENTEXT* text) {
    if (!screenBuffer) return;
    for (int r = 0; r < ScreenTextRows; ++r) {
        // The cells as Copy takes them: line-drawing characters became their
        // ASCII forms when they were received.
        const BYTE* chars = LineChars(display.viewTop + r);
        int length = ScreenColumns;
        while (length > 0 && chars[length - 1] == BlankChar) --length;
        text->rows[r] = chars;
        text->lengths[r] = length;
    }
    text->cell = {terminalFonts.cellWidth, terminalFonts.cellHeight};
    if (display.viewTop == LiveViewTop) {
        text->cursorRow = terminal.row;
        text->cursorColumn = terminal.column;
    }
    // The cells of the selection rectangle, as Copy counts them, within the rows shown.
    const RECT& r = selection.selectionRect;
    const int cw = terminalFonts.cellWidth, ch = terminalFonts.cellHeight;
    if (cw <= 0 || ch <= 0 || r.right <= r.left || r.bottom <= r.top) return;
    text->selection = {std::clamp(int(r.left / cw), 0, ScreenColumns), std::clamp(int(r.top / ch), 0, ScreenTextRows),
                       std::clamp(int(r.right / cw), 0, ScreenColumns), std::clamp(int(r.bottom / ch), 0, ScreenTextRows)};
}
