// The screen buffer and the cursor: scrolling with regions, history and print
// capture; wrap at the right margin; tabs; the caret and what gets repainted.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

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
    {"index on row 19, region 5-20", 5, 20, 19, Esc("D"), "ABCDFGHIJKLMNOPQRST UVWX", {19, 7}, false, 'T'},
    {"next line on row 23", 1, 24, 23, Esc("E"), "BCDEFGHIJKLMNOPQRSTUVWX ", {23, 0}, true, 'X'},
    {"reverse index on row 4, region 5-20", 5, 20, 4, Esc("M"), "ABCD EFGHIJKLMNOPQRSUVWX", {4, 7}, false, 0},
    {"reverse index on row 0", 1, 24, 0, Esc("M"), " ABCDEFGHIJKLMNOPQRSTUVW", {0, 7}, false, 0},
    {"line feed above region 5-20 scrolls it down", 5, 20, 1, "\n", "ABCD EFGHIJKLMNOPQRSUVWX", {3, 7}, false, 0},
    {"then a line feed reaches the region's first row", 5, 20, 1, "\n\n", "ABCD EFGHIJKLMNOPQRSUVWX", {4, 7},
     false, 0},
    {"region 5 to 3 moves nothing: the cursor to row 2", 1, 24, 10, Esc("[5;3r"), "ABCDEFGHIJKLMNOPQRSTUVWX", {2, 0},
     false, 0},
    {"region 24 to 1 moves nothing: the cursor to row 0", 5, 20, 10, Esc("[24;1r"), "ABCDEFGHIJKLMNOPQRSTUVWX", {0, 0},
     false, 0},
    {"region 20 to 5 from above it moves nothing", 1, 24, 2, Esc("[20;5r"), "ABCDEFGHIJKLMNOPQRSTUVWX", {4, 0},
     false, 0},
    {"region bottom above 24 is 24", 1, 24, 0, Esc("[5;30r\n"), "ABCDFGHIJKLMNOPQRSTUVWX ", {23, 0}, false, 'X'},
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

// A scroll of the whole screen turns the ring: every line keeps its cells
// where they were, the old line 0 becoming the blank last row; line 299 stays
// in its slot. A whole turn brings the ring back to where it started.
TEST_F(ScreenTest, WholeScreenScrollMovesNoLine) {
    FillBuffer('z', AttrBold);
    FillScreen(AttrBold);
    const int origin = lineRing.origin;
    BYTE* before[BufferLines];
    for (int line = 0; line < BufferLines; ++line) before[line] = LineChars(line);
    PutCursor({23, 0});
    Push("\n");
    for (int line = 0; line + 1 < RingLines; ++line) ASSERT_EQ(LineChars(line), before[line + 1]) << "line " << line;
    EXPECT_EQ(LineChars(RingLines - 1), before[0]);
    EXPECT_EQ(LineChars(BufferLines - 1), before[BufferLines - 1]);
    EXPECT_EQ(LineText(BufferLines - 1), Repeat('z'));
    EXPECT_EQ(RowText(23), Padded(""));
    EXPECT_EQ(RowAttributes(23), Repeat('0'));
    EXPECT_EQ(RowLetters(), "BCDEFGHIJKLMNOPQRSTUVWX ");
    EXPECT_EQ(LineText(274), Repeat('A'));
    Push(std::string(RingLines - 1, '\n'));
    EXPECT_EQ(lineRing.origin, origin);
    EXPECT_EQ(LineChars(0), before[0]);
    EXPECT_EQ(LineText(0), Padded(""));
    EXPECT_EQ(LineText(BufferLines - 1), Repeat('z'));
}

// The same bytes give the same 300 lines, cursor and region whichever slot the
// ring starts from: bytes that scroll regions, insert and delete lines, erase
// and write, around the ring's seam and across it.
TEST_F(ScreenTest, WhereTheRingStartsNeverShows) {
    const std::string pieces[] = {
        "a line of text", "\r\n", "\n", Esc("D"), Esc("M"), Esc("E"), Repeat('w', 100),
        Esc("[1;24r"), Esc("[5;20r"), Esc("[1;10r"), Esc("[12;24r"), Esc("[20;5r"),
        Esc("[3L"), Esc("[2M"), Esc("[3P"), Esc("[J"), Esc("[1J"), Esc("[K"), Esc("[1K"),
        Esc("[24;1H"), Esc("[1;1H"), Esc("[12;70H"), Esc("[30B"), Esc("[5A"),
        Esc("[7m"), Esc("[1m"), Esc("[m"),
    };
    auto run = [&](unsigned seed, int origin) {
        Reset();
        lineRing.origin = origin;
        FillScreen(AttrBold);
        settings.wrap = seed % 2;
        std::mt19937 random(seed);
        std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
        std::string bytes;
        for (int i = 0; i < 3000; ++i) bytes += pieces[pick(random)];
        Push(bytes);
        std::string lines;
        for (int line = 0; line < BufferLines; ++line) lines += LineText(line) + RowAttributes(line - FirstLiveLine);
        return std::tuple(lines, Cursor(), terminal.regionTop, terminal.regionBottom);
    };
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const auto fromSlotZero = run(seed, 0);
        for (int origin : {1, 13, 150, RingLines - 1})
            EXPECT_TRUE(run(seed, origin) == fromSlotZero) << "seed " << seed << ", origin " << origin;
    }
}

// MoveRows against a plain copy of lines, up and down, wherever the ring's seam
// lies: ranges that take in the row below the screen (line 299, which the ring
// leaves in its slot) after line 298, and the history's first line.
TEST_F(ScreenTest, MoveRowsIsAPlainCopyWhereverTheSeamLies) {
    struct Move {
        int from, to, count;
    };
    constexpr Move moves[] = {{1, 0, 24},   {0, 1, 24},        {20, -275, 5},     {-275, 20, 5},
                              {3, -224, 22}, {-275, -274, 299}, {-274, -275, 299}};
    const auto tag = [](int line) { return std::to_string(line); };  // in each line's first cells
    for (int origin = 0; origin < RingLines; ++origin)
        for (const Move& m : moves) {
            lineRing.origin = origin;
            for (int line = 0; line < BufferLines; ++line) {
                std::memset(LineChars(line), '-', ScreenColumns);
                std::memcpy(LineChars(line), tag(line).data(), tag(line).size());
                LineAttrs(line)[ScreenColumns - 1] = BYTE(line % 5);
            }
            std::vector<int> want(BufferLines);
            for (int line = 0; line < BufferLines; ++line) want[size_t(line)] = line;
            for (int k = 0; k < m.count; ++k) want[size_t(m.to + k + FirstLiveLine)] = m.from + k + FirstLiveLine;
            MoveRows(m.from, m.to, m.count);
            for (int line = 0; line < BufferLines; ++line) {
                const int was = want[size_t(line)];
                ASSERT_EQ(LineText(line).substr(0, tag(was).size() + 1), tag(was) + "-")
                    << "origin " << origin << ", " << m.count << " rows from " << m.from << " to " << m.to
                    << ": line " << line;
                ASSERT_EQ(LineAttrs(line)[ScreenColumns - 1], BYTE(was % 5))
                    << "origin " << origin << ": line " << line;
            }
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
    for (int c = 0; c < ScreenColumns; ++c) EXPECT_EQ(LineAttrs(273)[c], AttrReverse);
}

// A row of 80 x from column 0 of row 5 (rows filled with their letters) and
// what follows it: with wrap on the cursor waits on column 79 and only the next
// character wraps.
struct WrapCase {
    const char* label;
    bool wrap;
    int top, bottom;      // scroll region
    int row;              // where the 80 x start, in column 0
    std::string after;    // received after them
    CursorAt cursor;
    bool pending;         // a wrap still pending afterwards
    const char* screen;   // letters of the rows afterwards ('x' the full row, '?' a mixed one)
};

const std::string Full = Repeat('x');

TEST_F(ScreenTest, RightMarginWithAndWithoutWrap) {
    const WrapCase cases[] = {
        {"wrap on: the cursor waits on column 79", true, 1, 24, 5, "", {5, 79}, true, "ABCDExGHIJKLMNOPQRSTUVWX"},
        {"wrap on: CR LF after a full row moves down once", true, 1, 24, 5, "\r\n", {6, 0}, false,
         "ABCDExGHIJKLMNOPQRSTUVWX"},
        {"wrap on: the 81st character starts the next row", true, 1, 24, 5, "y", {6, 1}, false,
         "ABCDEx?HIJKLMNOPQRSTUVWX"},
        {"wrap on: the bottom-right cell does not scroll yet", true, 1, 24, 23, "", {23, 79}, true,
         "ABCDEFGHIJKLMNOPQRSTUVWx"},
        {"wrap on: the next character scrolls", true, 1, 24, 23, "y", {23, 1}, false, "BCDEFGHIJKLMNOPQRSTUVWx?"},
        {"wrap on: region 5-20 scrolls at row 19 on the next character", true, 5, 20, 19, "y", {19, 1}, false,
         "ABCDFGHIJKLMNOPQRSx?UVWX"},
        {"wrap on: a rendition keeps the wrap pending", true, 1, 24, 5, Esc("[7my"), {6, 1}, false,
         "ABCDEx?HIJKLMNOPQRSTUVWX"},
        {"wrap off: column 79 is overwritten", false, 1, 24, 5, "y", {5, 79}, false, "ABCDE?GHIJKLMNOPQRSTUVWX"},
        {"wrap off: CR LF after a full row", false, 1, 24, 5, "\r\n", {6, 0}, false, "ABCDExGHIJKLMNOPQRSTUVWX"},
        {"wrap off: the bottom-right cell never scrolls", false, 1, 24, 23, "y", {23, 79}, false,
         "ABCDEFGHIJKLMNOPQRSTUVW?"},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        FillScreen();
        terminal.regionTop = int16_t(c.top);
        terminal.regionBottom = int16_t(c.bottom);
        settings.wrap = c.wrap;
        PutCursor({c.row, 0});
        Push(Full + c.after);
        EXPECT_EQ(Cursor(), c.cursor);
        EXPECT_EQ(terminal.pendingWrap, c.pending);
        EXPECT_EQ(RowLetters(), c.screen);
        if (c.after.ends_with('y')) {
            const int yColumn = c.wrap ? c.cursor.column - 1 : c.cursor.column;  // after it, or on it at 79
            EXPECT_EQ(RowText(c.cursor.row)[yColumn], 'y');
        }
    }
}

// With a wrap pending after 80 x on row 5, everything that sets the cursor, and
// the erases and edits, drop it without wrapping: the y that follows lands where
// the cursor was put, not in column 0 of row 6.
struct DropCase {
    const char* label;
    std::string bytes;
    CursorAt y;  // where the y lands
};

TEST_F(ScreenTest, CursorOperationsDropAPendingWrap) {
    const DropCase cases[] = {
        {"CR", "\r", {5, 0}},           {"BS", "\b", {5, 78}},          {"TAB", "\t", {5, 79}},
        {"LF", "\n", {6, 79}},          {"CUP", Esc("[10;5H"), {9, 4}}, {"CUU", Esc("[A"), {4, 79}},
        {"CUF", Esc("[C"), {5, 79}},     {"CUB", Esc("[D"), {5, 78}},    {"IND", Esc("D"), {6, 79}},
        {"NEL", Esc("E"), {6, 0}},       {"RI", Esc("M"), {4, 79}},      {"DECSC", Esc("7"), {5, 79}},
        {"DECRC", Esc("8"), {0, 0}},     {"DECSTBM", Esc("[r"), {23, 0}}, {"EL 0", Esc("[K"), {5, 79}},
        {"EL 1", Esc("[1K"), {5, 79}},   {"EL 2", Esc("[2K"), {5, 0}},   {"ED 0", Esc("[J"), {5, 79}},
        {"DCH", Esc("[P"), {5, 79}},     {"IL", Esc("[L"), {5, 79}},     {"DL", Esc("[M"), {5, 79}},
        {"DECALN", Esc("#8"), {5, 79}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        settings.wrap = 1;
        PutCursor({5, 0});
        Push(Full);
        ASSERT_EQ(terminal.pendingWrap, 1);
        Push(c.bytes + "y");
        EXPECT_EQ(RowText(c.y.row)[c.y.column], 'y');
    }
}

TEST_F(ScreenTest, WrapSwitchedOffWhileAWrapIsPending) {
    settings.wrap = 1;
    PutCursor({5, 0});
    Push(Full);
    settings.wrap = 0;  // the Wrap command or the Setup dialog
    Push("y");
    EXPECT_EQ(RowText(5), Repeat('x', 79) + "y");
    EXPECT_EQ(RowText(6), Padded(""));
    EXPECT_EQ(Cursor(), (CursorAt{5, 79}));
    EXPECT_EQ(terminal.pendingWrap, 0);
    settings.wrap = 1;  // and on again: column 79 is written once more before the wrap
    Push("z");
    EXPECT_EQ(Cursor(), (CursorAt{5, 79}));
    Push("w");
    EXPECT_EQ(RowText(6), Padded("w"));
}

// A full row on row 23 is captured once, by the scroll that completes it: a
// CR LF after it, or the character that wraps.
TEST_F(ScreenTest, WrappedLineIsCapturedOnceWhenItScrolls) {
    const struct {
        const char* label;
        std::string bytes;
        std::string captured;
    } cases[] = {
        {"80 characters and CR LF", Full + "\r\n", Full + "\n"},
        {"80 characters, no scroll yet", Full, ""},
        {"81 characters and CR LF", Full + "y\r\n", Full + "\n" + Padded("y") + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        settings.wrap = 1;
        std::FILE* spool = std::tmpfile();
        printCapture.active = 1;
        printCapture.spool = spool;
        PutCursor({23, 0});
        Push(c.bytes);
        EXPECT_EQ(SpoolText(spool), c.captured);
        std::fclose(spool);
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
    const BYTE* bytes = &screenBuffer->charSlots[0][0];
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

// A run of characters handed over at once leaves the buffer, the cursor, the
// pending wrap, the paints and what is still invalid as the same characters
// displayed one by one: across column 79 with and without wrap, and across
// scrolls on the last row.
TEST_F(ScreenWindowTest, CharactersDisplayedTogetherActAsOneByOne) {
    struct RunCase {
        bool wrap;
        CursorAt from;
        int count;
    };
    const RunCase cases[] = {{true, {5, 0}, 1},    {true, {5, 70}, 10},  {true, {5, 70}, 11},  {true, {23, 79}, 1},
                             {true, {22, 3}, 200}, {false, {5, 70}, 85}, {false, {23, 79}, 3}, {false, {5, 0}, 80}};
    std::string text;
    for (int i = 0; i < 200; ++i) text += char('!' + i % 90);
    struct Outcome {
        std::string lines;
        CursorAt cursor;
        int pending, paints;
        PixelRect update;
        bool operator==(const Outcome&) const = default;
    };
    auto run = [&](const RunCase& c, bool together) {
        FillBuffer('.', 0);
        FillScreen(1);
        terminal.attribute = 4;
        PutCursor(c.from);
        terminal.pendingWrap = 0;
        settings.wrap = c.wrap;
        ValidateRect(app.mainWindow, nullptr);
        paints = 0;
        const auto* chars = reinterpret_cast<const BYTE*>(text.data());
        if (together)
            DisplayChars(chars, c.count);
        else
            for (int i = 0; i < c.count; ++i) DisplayChar(chars[i]);
        Outcome outcome{"", Cursor(), terminal.pendingWrap, paints, UpdateRect()};
        for (int line = 0; line < BufferLines; ++line) outcome.lines += LineText(line) + RowAttributes(line - FirstLiveLine);
        return outcome;
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wrap << " from " << c.from << ", " << c.count << " characters");
        const Outcome together = run(c, true), oneByOne = run(c, false);
        EXPECT_TRUE(together == oneByOne) << together.cursor << " " << together.update << " paints " << together.paints
                                          << " against " << oneByOne.cursor << " " << oneByOne.update << " paints "
                                          << oneByOne.paints;
    }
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

TEST_F(ScreenWindowTest, CaretStaysOnColumn79WhileAWrapIsPending) {
    const int w = terminalFonts.cellWidth, h = terminalFonts.cellHeight;
    settings.wrap = 1;
    PutCursor({4, 0});
    Push(Full);
    EXPECT_EQ(CaretPos(), (PixelPoint{79 * w, 4 * h}));
    Push("y");
    EXPECT_EQ(CaretPos(), (PixelPoint{w, 5 * h}));
}

TEST_F(ScreenWindowTest, NoCaretIsPlacedWhileTheWindowDoesNotHoldIt) {
    SetColumn(10);
    display.hasCaret = 0;
    SetColumn(20);
    GetRow();
    EXPECT_EQ(CaretPos().x, 10 * terminalFonts.cellWidth);
}

}  // namespace
