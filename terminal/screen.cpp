// The screen buffer and the cursor: displaying characters, the row mover with
// its one-line scrolls, the caret and the scroll region.
#include "terminal/screen.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel.h"
#include "platform/user.h"
#include "print/print.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "terminal/display.h"

ScreenBuffer* screenBuffer = nullptr;
LineRing lineRing;
TerminalState terminal;

namespace {

constexpr int LastColumn = ScreenColumns - 1;
constexpr int LastRow = ScreenRows - 1;

void RepaintNow() {
    InvalidateRect(app.mainWindow, nullptr, TRUE);
    UpdateWindow(app.mainWindow);
}

// One line up within the region; `captureRow` is the live row handed to the
// print capture (the line just completed).
void ScrollRegionUp(int captureRow) {
    if (printCapture.active && captureRow >= 0 && captureRow <= LastRow)
        CaptureLine(printCapture.spool, reinterpret_cast<const char*>(RowChars(captureRow)), ScreenColumns);
    // A region that starts at the top row takes the history with it: every line
    // from line 0 down to the region's last row moves up by one.
    const int first = terminal.regionTop == 1 ? -FirstLiveLine : terminal.regionTop - 1;
    ShiftRowsUp(first, terminal.regionBottom - 1);
    RepaintNow();
}

// How many rows from row `row` on lie in consecutive slots, and how many up to
// row `row`: the ring's seam, line 298 or line 299 ends a stretch (past the
// seam, the slot after line 298's holds line 0, not line 299).
int SlotsFrom(int row) {
    const int line = row + FirstLiveLine;
    return line >= RingLines ? 1 : std::min(RingLines - LineSlot(line), RingLines - line);
}
int SlotsUpTo(int row) {
    const int line = row + FirstLiveLine;
    return line >= RingLines ? 1 : LineSlot(line) + 1;
}

// `count` rows that lie in consecutive slots, at `from` and at `to` alike.
void CopyStretch(int from, int to, int count) {
    const size_t bytes = size_t(count) * ScreenColumns;
    std::memmove(RowChars(to), RowChars(from), bytes);
    std::memmove(RowAttrs(to), RowAttrs(from), bytes);
}

}  // namespace

// Consecutive rows need not lie in consecutive slots, so the rows go in
// stretches that do, at most three: from the first when they move up, from the
// last when they move down, so that no row is overwritten before it is copied.
void MoveRows(int from, int to, int count) {
    if (count <= 0 || from == to) return;
    if (to < from) {
        for (int done = 0; done < count;) {
            const int n = std::min({count - done, SlotsFrom(from + done), SlotsFrom(to + done)});
            CopyStretch(from + done, to + done, n);
            done += n;
        }
    } else {
        for (int left = count; left > 0;) {
            const int n = std::min({left, SlotsUpTo(from + left - 1), SlotsUpTo(to + left - 1)});
            left -= n;
            CopyStretch(from + left, to + left, n);
        }
    }
}

// Turning the ring by one slot moves every line up by one, line 0 becoming
// line 298 (which is then blanked or overwritten); the rows below `last`, at
// most 23, are then moved back down. A region whose bounds are the wrong way
// round moves nothing and only its `last` row is blanked.
void ShiftRowsUp(int first, int last) {
    if (first == -FirstLiveLine && last >= first) {
        lineRing.origin = lineRing.origin + 1 == RingLines ? 0 : lineRing.origin + 1;
        MoveRows(last, last + 1, LastRow - last);
    } else {
        MoveRows(first + 1, first, last - first);
    }
    BlankRow(last);
}

void BlankRow(int row) {
    std::memset(RowChars(row), BlankChar, ScreenColumns);
    std::memset(RowAttrs(row), AttrNormal, ScreenColumns);
}

int AllocateScreen() {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ScreenBuffer));
    void* address = block ? GlobalLock(block) : nullptr;
    if (!address) {
        if (block) GlobalFree(block);
        MessageBox(nullptr, "memory problem", "", MB_OK);
        return 0;
    }
    screenBuffer = static_cast<ScreenBuffer*>(address);
    lineRing = {};
    return 1;
}

// A character written in column 79 with wrap on leaves the cursor there with a
// wrap pending; the next character wraps before it is stored, so a host's own
// CR LF after a full line moves down only once. Without wrap column 79 is
// overwritten.
void DisplayChar(BYTE c) { DisplayChars(&c, 1); }

// Each pass stores the characters that land on the cursor's row and
// invalidates their cells in one rectangle, before a wrap moves on (and
// perhaps scrolls and paints): the same cells, invalidated in the same order
// relative to the paints, as character by character.
void DisplayChars(const BYTE* chars, int count) {
    while (count > 0) {
        if (terminal.pendingWrap && settings.wrap) {
            terminal.column = 0;
            MoveToRow(terminal.row + 1);
        }
        terminal.pendingWrap = 0;
        const int row = terminal.row, first = terminal.column;
        const int stored = std::min(count, ScreenColumns - first);
        BYTE* const rowChars = RowChars(row);
        BYTE* const rowAttrs = RowAttrs(row);
        std::memcpy(rowChars + first, chars, size_t(stored));
        std::memset(rowAttrs + first, BYTE(terminal.attribute), size_t(stored));
        // Without wrap the characters beyond column 79 replace it in turn: the last one stays.
        if (!settings.wrap && count > stored) rowChars[LastColumn] = chars[count - 1];
        const int end = first + stored;  // one past the last cell written
        if (end < ScreenColumns) {
            terminal.column = int16_t(end);
        } else {
            terminal.column = LastColumn;
            terminal.pendingWrap = settings.wrap ? 1 : 0;
        }
        const RECT cells{first * terminalFonts.cellWidth, row * terminalFonts.cellHeight,
                         end * terminalFonts.cellWidth, (row + 1) * terminalFonts.cellHeight};
        InvalidateRect(app.mainWindow, &cells, FALSE);
        chars += stored;
        count = settings.wrap ? count - stored : 0;
    }
}

// CR, LF and TAB are controls; like every cursor move they drop a pending wrap.
void PutChar(BYTE b) {
    switch (b) {
    case '\n':
        MoveToRow(terminal.row + 1);
        break;
    case '\r':
        terminal.column = 0;
        terminal.pendingWrap = 0;
        break;
    case '\t':  // fixed stops every eighth column, the last one at 79
        terminal.column = int16_t(std::min((terminal.column / 8 + 1) * 8, LastColumn));
        terminal.pendingWrap = 0;
        break;
    default:
        DisplayChar(b);
        break;
    }
}

// Each run of bytes other than CR, LF and TAB goes to DisplayChars at once,
// which leaves the screen as PutChar of each of them would.
void WriteText(const char* text) {
    for (const char* p = text; *p;) {
        const size_t run = std::strcspn(p, "\r\n\t");
        if (run == 0) {
            PutChar(BYTE(*p++));
            continue;
        }
        DisplayChars(reinterpret_cast<const BYTE*>(p), int(run));
        p += run;
    }
    PlaceCaret();
    UpdateWindow(app.mainWindow);
}

// The row move of the line feed, the indexes and the wrap, which ask for at
// most one row beyond the screen. A request above the region scrolls it down
// once, a request below it scrolls it up once.
void MoveToRow(int t) {
    terminal.pendingWrap = 0;
    t = std::clamp(t, -1, ScreenRows);
    if (t < terminal.regionTop - 1) {
        ScrollDown();
        t += 1;
    }
    terminal.row = int16_t(std::min(t, LastRow));
    if (t >= terminal.regionBottom) {
        ScrollRegionUp(t - 1);  // the line just completed
        terminal.row = int16_t(terminal.regionBottom - 1);
    }
    PlaceCaret();
}

void SetRow(int r) {
    terminal.pendingWrap = 0;
    terminal.row = int16_t(std::clamp(r, 0, LastRow));
    PlaceCaret();
}

// The limits never cross: both are the region's own only for a cursor at or
// below its first row and at or above its last, so only when top <= bottom.
void MoveWithinMargins(int t) {
    const int top = terminal.regionTop - 1, bottom = terminal.regionBottom - 1;
    const int upper = terminal.row >= top ? top : 0;
    const int lower = terminal.row <= bottom ? bottom : LastRow;
    SetRow(std::clamp(t, upper, lower));
}

void ScrollUp() { ScrollRegionUp(terminal.row - 1); }

void ScrollDown() {
    MoveRows(terminal.regionTop - 1, terminal.regionTop, terminal.regionBottom - terminal.regionTop);
    BlankRow(terminal.regionTop - 1);
    RepaintNow();
}

void SetColumn(int x) {
    terminal.pendingWrap = 0;
    terminal.column = int16_t(std::clamp(x, 0, LastColumn));
    PlaceCaret();
}

int GetColumn() {
    PlaceCaret();
    return terminal.column;
}

int GetRow() {
    PlaceCaret();
    return terminal.row;
}

void PlaceCaret() {
    if (display.hasCaret)
        SetCaretPos(terminal.column * terminalFonts.cellWidth, terminal.row * terminalFonts.cellHeight);
}

void RepaintAll() { InvalidateRect(app.mainWindow, nullptr, TRUE); }

// Bounds count from 1; 0 is the default. Nothing compares top with bottom:
// the cursor goes to column 0 of the region's last row and nothing scrolls,
// whichever way round the bounds are.
void SetScrollRegion(int top, int bottom) {
    if (top == 0) top = 1;
    if (bottom == 0) bottom = ScreenRows;
    terminal.column = 0;
    terminal.regionTop = int16_t(std::clamp(top, 1, ScreenRows));
    terminal.regionBottom = int16_t(std::clamp(bottom, 1, ScreenRows));
    SetRow(terminal.regionBottom - 1);  // which places the caret
}

void ClearScreenBuffer() {
    std::memset(screenBuffer->charSlots, BlankChar, PlaneBytes);
    std::memset(screenBuffer->attrSlots, AttrNormal, PlaneBytes);
}

void FreeScreen() {
    if (!screenBuffer) return;
    HGLOBAL block = GlobalHandle(screenBuffer);
    GlobalUnlock(block);
    GlobalFree(block);
    screenBuffer = nullptr;
}
