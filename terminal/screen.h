// The screen buffer (300 lines of 80 cells: history, live screen, one line below)
// and the terminal state with the cursor, the scroll region and the modes.
#pragma once
#include <cstdint>

#include "platform/types.h"

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 24;
constexpr int BufferLines = 300;
constexpr int FirstLiveLine = 275;
constexpr int PlaneBytes = BufferLines * ScreenColumns;

constexpr BYTE BlankChar = 0x20;  // a blank cell: a space with attribute 0

// Attribute values (values, not bits).
constexpr BYTE AttrNormal = 0;
constexpr BYTE AttrBold = 1;
constexpr BYTE AttrReverse = 4;

// The layout of the 48000-byte block: character plane, then attribute plane,
// each of 300 slots of 80 cells. Lines 0 to 298 lie in slots 0 to 298 as a
// ring that starts at slot `lineRing.origin`, so a scroll of the whole screen
// with its history turns the ring by one slot instead of moving 298 lines;
// line 299 always lies in slot 299. Every line is reached through LineChars
// and LineAttrs, never by indexing the slots.
struct ScreenBuffer {
    BYTE charSlots[BufferLines][ScreenColumns];
    BYTE attrSlots[BufferLines][ScreenColumns];
};
static_assert(sizeof(ScreenBuffer) == 2 * PlaneBytes);

constexpr int RingLines = BufferLines - 1;  // lines 0 to 298 turn; line 299 stays

struct LineRing {
    int origin = 0;  // the slot of line 0, 0 to 298
};
extern LineRing lineRing;

// The locked block; null before InitScreen and after FreeScreen.
extern ScreenBuffer* screenBuffer;

// The slot that holds buffer line `line` (0 to 299).
inline int LineSlot(int line) {
    if (line >= RingLines) return line;
    const int slot = line + lineRing.origin;
    return slot >= RingLines ? slot - RingLines : slot;
}
// The 80 characters and attributes of buffer line `line` (0 to 299).
inline BYTE* LineChars(int line) { return screenBuffer->charSlots[LineSlot(line)]; }
inline BYTE* LineAttrs(int line) { return screenBuffer->attrSlots[LineSlot(line)]; }
// The 80 characters and attributes of live row `row` (0 to 23); a row above 0
// is a history line, row -275 being line 0.
inline BYTE* RowChars(int row) { return LineChars(row + FirstLiveLine); }
inline BYTE* RowAttrs(int row) { return LineAttrs(row + FirstLiveLine); }
// `count` rows from row `from` copied over the rows from row `to` on, both
// planes; the two ranges may overlap, and nothing moves when `count` is not
// positive.
void MoveRows(int from, int to, int count);
// The one-line scroll of rows `first` to `last` (a row above 0 being a history
// line, as for RowChars; `last` at most 23, the row beyond the screen stays):
// each takes the row below it, what row `first` held is lost and row `last`
// becomes blank. From line 0 (row -275) it turns the ring, and only the rows
// below `last` move.
void ShiftRowsUp(int first, int last);
// A row made blank.
void BlankRow(int row);

struct TerminalState {
    int16_t column = 0;        // cursor column, 0 to 79
    int16_t row = 0;           // cursor row of the live screen, 0 to 23
    int16_t regionTop = 1;     // first row of the scroll region, counted from 1
    int16_t regionBottom = 24; // last row of the scroll region, counted from 1
    uint16_t attribute = 0;    // rendition of characters displayed from now on
    uint16_t cursorKeyMode = 0;  // 1: application cursor keys
    int16_t savedColumn = 0;   // kept by ESC 7, restored by ESC 8
    int16_t savedRow = 0;
    uint16_t pendingWrap = 0;  // column 79 written with wrap on: the next character wraps first
};
extern TerminalState terminal;

// Allocates the block (GlobalAlloc, GlobalLock); shows "memory problem" and
// returns 0 when it cannot.
int AllocateScreen();
void DisplayChar(BYTE c);
// DisplayChar for each of `count` characters; the cells written on one row are
// invalidated together.
void DisplayChars(const BYTE* chars, int count);
void PutChar(BYTE b);
void WriteText(const char* text);
// The row move of the line feed, the indexes and the wrap: scrolls the region
// when the request lies beyond it.
void MoveToRow(int t);
// Cursor positioning: row `r` clamped to 0..23, whatever the region; never scrolls.
void SetRow(int r);
// A cursor move up or down (CUU, CUD) to row `t`, never scrolling: up stops at
// the region's first row when the cursor starts at or below it, else at row 0;
// down stops at the region's last row when the cursor starts at or above it,
// else at row 23.
void MoveWithinMargins(int t);
void ScrollUp();
void ScrollDown();
void SetColumn(int x);
int GetColumn();
int GetRow();
void PlaceCaret();
void RepaintAll();
// The region's bounds, counted from 1 (0 the default, clamped to 1..24), and
// the cursor at column 0 of the region's last row; never scrolls.
void SetScrollRegion(int top, int bottom);
void ClearScreenBuffer();
void FreeScreen();
