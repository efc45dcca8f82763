// The screen buffer and the cursor: scrolling with regions, history and print
// capture; wrap at the right margin; tabs; the caret and what gets repainted.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/kernel.h"
#include "print/print.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "terminal/display.h"
#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"

namespace {

using ScreenTest = TerminalTest;
using ScreenWindowTest = WindowedTerminalTest;

// Everything CaptureLine wrote to the spool so far.
std::string SpoolText(std::FILE* spool) {
    std::fflush(spool);
    std::string text;
    std::rewind(spool);
    for (int c; (c = std::fgetc(spool)) != EOF;) text += char(c);
    return text;
}

// Rows filled with their own letters (attribute 1), the cursor at column 7 and
// the current attribute reverse, so blank rows show they ignore it.
struct ScrollCase {
    const char* label;
    int top, bottom;     // scroll region before the bytes, counted from 1
    int row;             // cursor row before the bytes
    std::string bytes;   // received
    const char* screen;  // first letter of every live row afterwards, ' ' blank
    CursorAt cursor;
    bool history;        // row 0 went into history line 274
    char captured;       // letter of the row handed to the print capture, 0 none
};

const ScrollCase ScrollCases[] = {
    {"line feed on row 23, region 1-24", 1, 24, 23, "\n", "BCDEFGHIJKLMNOPQRSTUVWX ", {23, 7}, true, 'X'},
    {"region 1-1: row 0 alone goes into the history", 1, 1, 0, "\n", " BCDEFGHIJKLMNOPQRSTUVWX", {0, 7}, true,
     'A'},
    {"line feed on row 22 does not scroll", 1, 24, 22, "\n", "ABCDEFGHIJKLMNOPQRSTUVWX", {23, 7}, false, 0},
    {"line feed on row 19, region 5-20", 5, 20, 19, "\n", "ABCDFGHIJKLMNOPQRST UVWX", {19, 7}, false, 'T'},
    {"line feed below region 1-10 scrolls the region", 1, 10, 22, "\n", "BCDEFGHIJ KLMNOPQRSTUVWX", {9, 7}, true,
     'W'},
    {"reverse index on row 4, region 5-20", 5, 20, 4, Esc("M"), "ABCD EFGHIJKLMNOPQRSUVWX", {4, 7}, false, 0},
    {"cursor up on the region's first row", 5, 20, 4, Esc("[A"), "ABCD EFGHIJKLMNOPQRSUVWX", {4, 7}, false, 0},
    {"row 0 asked from row 2, above region 5-20", 5, 20, 2, Esc("[2A"), "ABCD EFGHIJKLMNOPQRSUVWX", {1, 7}, false,
     0},
    {"then a line feed above the region scrolls again", 5, 20, 2, Esc("[2A\n"), "ABCD  EFGHIJKLMNOPQRUVWX", {3, 7},
     false, 0},
    {"then a line feed reaches the region's first row", 5, 20, 2, Esc("[2A\n\n"), "ABCD  EFGHIJKLMNOPQRUVWX",
     {4, 7}, false, 0},
    {"region 5 to 3 blanks rows 4 and 2", 1, 24, 10, Esc("[5;3r"), "AB D FGHIJKLMNOPQRSTUVWX", {2, 0}, false, 'C'},
    {"region bottom above 24 is 24", 1, 24, 0, Esc("[5;30r\n"), "ABCDFGHIJKLMNOPQRSTUVWX ", {23, 0}, false, 'X'},
    {"cursor position on row 25 scrolls once", 1, 24, 0, Esc("[25;1H"), "BCDEFGHIJKLMNOPQRSTUVWX ", {23, 0}, true,
     'X'},
    {"cursor down far captures the row left", 1, 24, 5, Esc("[30B"), "BCDEFGHIJKLMNOPQRSTUVWX ", {23, 7}, true,
     'F'},
    {"cursor position far below captures the row left", 1, 10, 22, Esc("[40;3H"), "BCDEFGHIJ KLMNOPQRSTUVWX",
     {9, 2}, true, 'W'},
    {"cursor up far ends on row 0 after one scroll", 1, 24, 5, Esc("[30A"), " ABCDEFGHIJKLMNOPQRSTUVW", {0, 7}, false,
     0},
    {"cursor up far from above region 5-20", 5, 20, 2, Esc("[9A"), "ABCD EFGHIJKLMNOPQRSUVWX", {0, 7}, false, 0},
};

TEST_F(ScreenTest, ScrollsWithRegionsHistoryAndCapture) {
    for (const ScrollCase& c : ScrollCases) {
        SCOPED_TRACE(c.label);
        Reset();
        FillScreen(AttrBold);
        terminal.regionTop = int16_t(c.top);
        terminal.regionBottom = int16_t(c.bottom);
        PutCursor({c.row, 7});
        terminal.attribute = AttrReverse;
        std::FILE* spool = std::tmpfile();
        printCapture.active = 1;
        printCapture.spool = spool;

        Push(c.bytes);

        EXPECT_EQ(RowLetters(), c.screen);
        for (int r = 0; r < ScreenRows; ++r)
            EXPECT_EQ(RowAttributes(r), Repeat(c.screen[r] == ' ' ? '0' : '1')) << "row " << r;
        EXPECT_EQ(Cursor(), c.cursor);
        if (c.history) {
            EXPECT_EQ(LineText(274), Repeat('A'));
            EXPECT_EQ(LineText(0), Repeat('b'));  // old line 1
        } else {
            EXPECT_EQ(LineText(274), Repeat(char('a' + 274 % 26)));
            EXPECT_EQ(LineText(0), Repeat('a'));
        }
        std::string captured = SpoolText(spool);
        if (c.captured)
            EXPECT_EQ(captured.substr(0, ScreenColumns), Repeat(c.captured));
        else
            EXPECT_EQ(captured, "");
        std::fclose(spool);
    }
}

TEST_F(ScreenTest, HistoryKeepsAttributesAndLosesLineZero) {
    FillScreen();
    FillRow(0, "h", AttrReverse);
    PutCursor({23, 0});
    Push("\n\n");
    EXPECT_EQ(LineText(273), Repeat('h'));
    EXPECT_EQ(LineText(274), Repeat('B'));
    EXPECT_EQ(LineText(0), Repeat('c'));  // lines 0 and 1 are gone
    for (int c = 0; c < ScreenColumns; ++c) EXPECT_EQ(screenBuffer->attrs[273][c], AttrReverse);
}

struct WrapCase {
    const char* label;
    bool wrap;
    int top, bottom;       // scroll region
    CursorAt start;
    const char* text;
    CursorAt cursor;
    const char* screen;    // letters of the rows afterwards (FillScreen before)
    int writtenRow;        // where the last characters are afterwards
    const char* lastTwo;   // its columns 78 and 79
};

TEST_F(ScreenTest, RightMarginWithAndWithoutWrap) {
    const WrapCase cases[] = {
        {"wrap off: the cursor stays on column 79", false, 1, 24, {5, 79}, "x", {5, 79},
         "ABCDE?GHIJKLMNOPQRSTUVWX", 5, "Fx"},
        {"wrap off: the next character replaces column 79", false, 1, 24, {5, 78}, "xyz", {5, 79},
         "ABCDE?GHIJKLMNOPQRSTUVWX", 5, "xz"},
        {"wrap on: column 0 of the next row at once", true, 1, 24, {5, 79}, "x", {6, 0},
         "ABCDE?GHIJKLMNOPQRSTUVWX", 5, "Fx"},
        {"wrap on: the next character starts the next row", true, 1, 24, {5, 78}, "xyz", {6, 1},
         "ABCDE??HIJKLMNOPQRSTUVWX", 5, "xy"},
        {"wrap on: the region's last row has already scrolled", true, 1, 24, {23, 79}, "x", {23, 0},
         "BCDEFGHIJKLMNOPQRSTUVW? ", 22, "Xx"},
        {"wrap on: region 5-20 scrolls at row 19", true, 5, 20, {19, 79}, "x", {19, 0},
         "ABCDFGHIJKLMNOPQRS? UVWX", 18, "Tx"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        FillScreen();
        terminal.regionTop = int16_t(c.top);
        terminal.regionBottom = int16_t(c.bottom);
        settings.wrap = c.wrap;
        PutCursor(c.start);
        Push(c.text);
        EXPECT_EQ(Cursor(), c.cursor);
        EXPECT_EQ(RowLetters(), c.screen);
        EXPECT_EQ(RowText(c.writtenRow).substr(78), c.lastTwo);
    }
}

TEST_F(ScreenTest, TabStopsEveryEighthColumnUpTo79) {
    const std::pair<int, int> cases[] = {{0, 8}, {7, 8}, {8, 16}, {71, 72}, {72, 79}, {75, 79}, {79, 79}};
    for (auto [from, to] : cases) {
        PutCursor({3, from});
        Push("\t");
        EXPECT_EQ(Cursor(), (CursorAt{3, to})) << "tab from column " << from;
    }
    EXPECT_EQ(RowText(3), Padded(""));  // nothing is written
}

TEST_F(ScreenTest, CarriageReturnAndLineFeedAreControls) {
    PutCursor({5, 0});
    WriteText("ab\r\ncd");
    EXPECT_EQ(RowText(5), Padded("ab"));
    EXPECT_EQ(RowText(6), Padded("cd"));
    EXPECT_EQ(Cursor(), (CursorAt{6, 2}));
}

TEST_F(ScreenTest, CharactersTakeTheCurrentAttribute) {
    Push(Esc("[7ma") + Esc("[1mb") + Esc("[mc"));
    EXPECT_EQ(RowText(0), Padded("abc"));
    EXPECT_EQ(RowAttributes(0), "410" + Repeat('0', 77));
}

TEST_F(ScreenTest, SetColumnClamps) {
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {40, 40}, {79, 79}, {200, 79}};
    for (auto [asked, got] : cases) {
        SetColumn(asked);
        EXPECT_EQ(GetColumn(), got) << "SetColumn(" << asked << ")";
    }
}

TEST_F(ScreenTest, DefaultScrollRegionPutsCursorOnLastRow) {
    terminal.regionTop = 5;
    terminal.regionBottom = 10;
    PutCursor({3, 30});
    SetScrollRegion(0, 0);
    EXPECT_EQ(terminal.regionTop, 1);
    EXPECT_EQ(terminal.regionBottom, 24);
    EXPECT_EQ(Cursor(), (CursorAt{23, 0}));
}

TEST_F(ScreenTest, AllocationGivesAZeroFilledBlockUntilCleared) {
    FreeScreen();
    EXPECT_EQ(screenBuffer, nullptr);
    ASSERT_EQ(AllocateScreen(), 1);
    ASSERT_NE(screenBuffer, nullptr);
    EXPECT_EQ(GlobalSize(GlobalHandle(screenBuffer)), 48000u);
    const BYTE* bytes = &screenBuffer->chars[0][0];
    EXPECT_EQ(std::count(bytes, bytes + 2 * PlaneBytes, 0), 2 * PlaneBytes);
    ClearScreenBuffer();
    EXPECT_EQ(std::count(bytes, bytes + PlaneBytes, ' '), PlaneBytes);
    EXPECT_EQ(std::count(bytes + PlaneBytes, bytes + 2 * PlaneBytes, 0), PlaneBytes);
}

// ---- with a window: what is invalidated, when it is painted, where the caret is ----

TEST_F(ScreenWindowTest, DisplayedCharacterInvalidatesOnlyItsCell) {
    const int w = terminalFonts.cellWidth, h = terminalFonts.cellHeight;
    PutCursor({2, 5});
    PutChar('x');
    EXPECT_EQ(UpdateRect(), (PixelRect{5 * w, 2 * h, 6 * w, 3 * h}));
    EXPECT_EQ(paints, 0);
    EXPECT_FALSE(UpdateErases());
}

TEST_F(ScreenWindowTest, EveryScrollPaintsAtOnce) {
    PutCursor({23, 0});
    PutChar('\n');
    EXPECT_EQ(paints, 1);
    PutChar('\n');
    PutChar('\n');
    EXPECT_EQ(paints, 3);
    PutCursor({0, 0});
    Push(Esc("M"));  // scroll down, then the chunk's own update finds nothing to paint
    EXPECT_EQ(paints, 4);
}

TEST_F(ScreenWindowTest, RepaintAllInvalidatesWithoutPainting) {
    RepaintAll();
    EXPECT_EQ(UpdateRect(), ClientArea());
    EXPECT_EQ(paints, 0);
    EXPECT_TRUE(UpdateErases());
}

TEST_F(ScreenWindowTest, CaretFollowsTheCursorWhereTheOperationsPlaceIt) {
    const int w = terminalFonts.cellWidth, h = terminalFonts.cellHeight;
    SetColumn(40);
    EXPECT_EQ(CaretPos(), (PixelPoint{40 * w, 0}));
    PutChar('\r');  // the column moves, the caret waits
    EXPECT_EQ(terminal.column, 0);
    EXPECT_EQ(CaretPos(), (PixelPoint{40 * w, 0}));
    PutChar('\t');
    EXPECT_EQ(CaretPos(), (PixelPoint{40 * w, 0}));
    PutChar('\n');  // a row move places it
    EXPECT_EQ(CaretPos(), (PixelPoint{8 * w, h}));
    PutCursor({5, 0});
    WriteText("ab\r\ncd");
    EXPECT_EQ(CaretPos(), (PixelPoint{2 * w, 6 * h}));
    EXPECT_EQ(paints, 1);
}

TEST_F(ScreenWindowTest, NoCaretIsPlacedWhileTheWindowDoesNotHoldIt) {
    SetColumn(10);
    display.hasCaret = 0;
    SetColumn(20);
    GetRow();
    EXPECT_EQ(CaretPos().x, 10 * terminalFonts.cellWidth);
}

}  // namespace
