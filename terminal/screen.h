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

// The layout of the 48000-byte block: character plane, then attribute plane.
struct ScreenBuffer {
    BYTE chars[BufferLines][ScreenColumns];
    BYTE attrs[BufferLines][ScreenColumns];
};
static_assert(sizeof(ScreenBuffer) == 2 * PlaneBytes);

// The locked block; null before InitScreen and after FreeScreen.
extern ScreenBuffer* screenBuffer;

// The 80 characters and attributes of live row `row` (0 to 23); a row above 0
// is a history line, row -275 being line 0.
inline BYTE* RowChars(int row) { return screenBuffer->chars[row + FirstLiveLine]; }
inline BYTE* RowAttrs(int row) { return screenBuffer->attrs[row + FirstLiveLine]; }
// `count` rows from row `from` copied over the rows from row `to` on, both
// planes; the two ranges may overlap, and nothing moves when `count` is not
// positive.
void MoveRows(int from, int to, int count);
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
