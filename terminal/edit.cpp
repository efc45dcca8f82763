// Erase in display and in line, character deletion, line insertion and
// deletion, the alignment fill and the rendition of new characters.
#include "terminal/edit.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/user.h"
#include "shell/app.h"
#include "terminal/screen.h"

namespace {

constexpr int LastColumn = ScreenColumns - 1;
constexpr int LastRow = ScreenRows - 1;

// The whole buffer's cells, in whatever order the ring keeps its lines: for
// fills that give every cell the same value.
BYTE* CharPlane() { return &screenBuffer->charSlots[0][0]; }
BYTE* AttrPlane() { return &screenBuffer->attrSlots[0][0]; }

// Cells from..to-1 of the whole buffer, counted in line order, become blanks.
void BlankCells(int from, int to) {
    if (from == 0 && to == PlaneBytes) {
        std::memset(CharPlane(), BlankChar, PlaneBytes);
        std::memset(AttrPlane(), AttrNormal, PlaneBytes);
        return;
    }
    while (from < to) {
        const int line = from / ScreenColumns, column = from % ScreenColumns;
        const int count = std::min(to - from, ScreenColumns - column);
        std::memset(LineChars(line) + column, BlankChar, size_t(count));
        std::memset(LineAttrs(line) + column, AttrNormal, size_t(count));
        from += count;
    }
}

// WriteText of `count` spaces (1 to 80 - column) from `column` on.
void WriteSpacesFrom(int column, int count) {
    SetColumn(column);
    char spaces[ScreenColumns + 1];
    std::memset(spaces, ' ', size_t(count));
    spaces[count] = '\0';
    WriteText(spaces);
}

// SetRendition's selector to attribute, for selectors 0 to 7; above 7 normal.
constexpr BYTE RenditionAttribute[] = {
    AttrNormal,   // 0 normal
    AttrBold,     // 1 bold
    AttrNormal,   // 2
    AttrNormal,   // 3
    AttrBold,     // 4 underline, shown bold
    AttrBold,     // 5 blink, shown bold
    AttrNormal,   // 6
    AttrReverse,  // 7 reverse video
};

}  // namespace

void EraseDisplay(int mode) {
    int cursor = (terminal.row + FirstLiveLine) * ScreenColumns + terminal.column;
    switch (mode) {
    case 0: BlankCells(cursor, PlaneBytes); break;
    case 1: BlankCells(0, cursor + 1); break;
    case 2:
        terminal.attribute = AttrNormal;
        BlankCells(0, PlaneBytes);
        break;
    default: return;
    }
    terminal.pendingWrap = 0;
    InvalidateRect(app.mainWindow, nullptr, TRUE);
    PlaceCaret();
}

// The spaces start from SetColumn, which drops a pending wrap, and end in column
// 79 at the furthest, so they never wrap; the cursor then returns to its column
// (column 0 after the whole row).
void EraseLine(int mode) {
    int c = GetColumn();
    switch (mode) {
    case 0: WriteSpacesFrom(c, ScreenColumns - c); break;  // the cursor to column 79
    case 1: WriteSpacesFrom(0, c + 1); break;              // column 0 to the cursor
    case 2:                                                // the row; the cursor to column 0
        WriteSpacesFrom(0, ScreenColumns);
        c = 0;
        break;
    default: return;
    }
    SetColumn(c);
}

void DeleteChars(int16_t count) {
    if (count < 0) return;
    terminal.pendingWrap = 0;
    int n = std::max<int>(count, 1);
    int c = terminal.column;
    BYTE* chars = RowChars(terminal.row);
    BYTE* attrs = RowAttrs(terminal.row);
    int f = std::max(c, ScreenColumns - n);
    BYTE fill = attrs[f];
    for (int x = c; x <= LastColumn - n; ++x) {
        chars[x] = chars[x + n];
        attrs[x] = attrs[x + n];
    }
    std::memset(chars + f, BlankChar, size_t(ScreenColumns - f));
    std::memset(attrs + f, fill, size_t(ScreenColumns - f));
    InvalidateRect(app.mainWindow, nullptr, TRUE);
}

void InsertLines(int16_t count) {
    if (count < 0) return;
    terminal.pendingWrap = 0;
    int n = std::max<int>(count, 1);
    int r = terminal.row;
    MoveRows(r, r + n, ScreenRows - n - r);
    for (int s = r; s <= std::min(r + n - 1, LastRow); ++s) BlankRow(s);
    InvalidateRect(app.mainWindow, nullptr, TRUE);
}

void DeleteLines(int16_t count) {
    if (count < 0) return;
    terminal.pendingWrap = 0;
    int n = std::max<int>(count, 1);
    int r = terminal.row;
    MoveRows(r + n, r, ScreenRows - n - r);
    for (int s = std::max(r, ScreenRows - n); s <= LastRow; ++s) BlankRow(s);
}

void AlignmentFill() {
    terminal.attribute = AttrNormal;
    terminal.pendingWrap = 0;
    std::memset(CharPlane(), 'E', PlaneBytes);
    std::memset(AttrPlane(), AttrNormal, PlaneBytes);
    InvalidateRect(app.mainWindow, nullptr, TRUE);
    PlaceCaret();
}

void SetRendition(uint16_t selector) {
    terminal.attribute = selector < std::size(RenditionAttribute) ? RenditionAttribute[selector] : AttrNormal;
}
