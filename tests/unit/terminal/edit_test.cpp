// Erase in display and in line, deleting characters, inserting and deleting
// lines, and the rendition table, through the sequences that carry them out.
#include <string>

#include "settings/settings.h"
#include "terminal/edit.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"

namespace {

using EditTest = TerminalTest;
using EditWindowTest = WindowedTerminalTest;

// Erase in display works on the whole buffer as one run of cells; the cells
// from..to-1 (line × 80 + column) end blank, every other cell keeps its 'x'.
struct EraseDisplayCase {
    const char* label;
    CursorAt cursor;
    // The sequence without its ESC, which Esc() puts in front when it is pushed.
    const char* bytes;
    // A half-open range of cell numbers; equal values mean that nothing is erased.
    int from, to;
};

constexpr int Cell(int line, int column) { return line * ScreenColumns + column; }

TEST_F(EditTest, EraseInDisplayBlanksARunOfTheWholeBuffer) {
    const EraseDisplayCase cases[] = {
        {"ED 0 at home: the live screen and line 299", {0, 0}, "[J", Cell(275, 0), Cell(300, 0)},
        {"ED 0 mid-row", {10, 40}, "[0J", Cell(285, 40), Cell(300, 0)},
        {"ED 1 at home: the history and the home cell", {0, 0}, "[1J", 0, Cell(275, 1)},
        {"ED 1 mid-row includes the cursor cell", {10, 40}, "[1J", 0, Cell(285, 41)},
        {"ED 2 everything", {10, 40}, "[2J", 0, Cell(300, 0)},
        {"ED 3 nothing", {10, 40}, "[3J", 0, 0},
        {"ED with two parameters nothing", {10, 40}, "[2;1J", 0, 0},
    };
    for (const EraseDisplayCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        // Filler and attribute both differ from an erased cell (a space with AttrNormal), so a
        // cell missed or wrongly erased shows up in either plane.
        FillBuffer('x', AttrBold);
        // The current attribute is neither the filler's nor the blank's: erased cells that took it
        // over would fail the comparison below.
        terminal.attribute = AttrReverse;
        PutCursor(c.cursor);
        Push(Esc(c.bytes));
        int wrong = 0;
        // Stops after three wrong cells, since a run that is off by a line or more would otherwise
        // report hundreds of failures.
        for (int cell = 0; cell < PlaneBytes && wrong < 3; ++cell) {
            const int line = cell / ScreenColumns, column = cell % ScreenColumns;
            // For ED 1 at row 10, column 40 the range ends at 22841: cell 22840, under the cursor,
            // must be blank and cell 22841 must still hold its 'x'.
            bool blank = cell >= c.from && cell < c.to;
            if (LineChars(line)[column] != (blank ? ' ' : 'x') ||
                LineAttrs(line)[column] != (blank ? AttrNormal : AttrBold)) {
                ADD_FAILURE() << "line " << cell / 80 << " column " << cell % 80;
                ++wrong;
            }
        }
        EXPECT_EQ(Cursor(), c.cursor);
        // ED 2 also sets the current attribute back to normal; the other sequences in the table
        // leave it reversed. The std::string makes this a comparison of text and not of pointers.
        EXPECT_EQ(terminal.attribute, std::string(c.bytes) == "[2J" ? AttrNormal : AttrReverse);
    }
}

// Erase in line writes spaces with the current attribute over a row of 'x'
// (attribute 1), the same with wrap on and off.
struct EraseLineCase {
    const char* label;
    int column;
    const char* bytes;
    int from, to;  // columns from..to-1 end blank
    int after;     // the cursor's column afterwards, on the same row
};

TEST_F(EditTest, EraseInLineBlanksWhatTheSequenceNames) {
    const EraseLineCase cases[] = {
        {"EL 0 at column 0", 0, "[K", 0, 80, 0},
        {"EL 0 at column 10 blanks to column 79", 10, "[K", 10, 80, 10},
        {"EL 0 at column 79 blanks column 79", 79, "[0K", 79, 80, 79},
        {"EL 1 at column 0 blanks the cursor cell", 0, "[1K", 0, 1, 0},
        {"EL 1 at column 10 blanks columns 0 to 10", 10, "[1K", 0, 11, 10},
        {"EL 1 at column 79 blanks the row", 79, "[1K", 0, 80, 79},
        {"EL 2 at column 0", 0, "[2K", 0, 80, 0},
        {"EL 2 at column 10", 10, "[2K", 0, 80, 0},
        {"EL 2 at column 79", 79, "[2K", 0, 80, 0},
        {"EL 3 nothing", 30, "[3K", 0, 0, 30},
    };
    for (bool wrap : {false, true})
        for (const EraseLineCase& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (wrap ? ", wrap on" : ", wrap off"));
            Reset();
            FillRow(5, "x", AttrBold);
            // The row below acts as a guard: blanks that ran past column 79 would overwrite its
            // 'y'.
            FillRow(6, "y", AttrBold);
            settings.wrap = wrap;
            terminal.attribute = AttrReverse;
            PutCursor({5, c.column});
            Push(Esc(c.bytes));
            // Columns left untouched to the right of the blanks. EL 1 at column 10 has from 0 and
            // to 11, so the row must read 11 spaces and then 69 'x'. EL 3 has 0 and 0, which
            // leaves all 80.
            const int kept = ScreenColumns - c.to;
            EXPECT_EQ(RowText(5), Repeat('x', c.from) + Repeat(' ', c.to - c.from) + Repeat('x', kept));
            // RowAttributes gives one digit per column. The blanks carry 4, the current attribute,
            // where erase in display would leave 0.
            EXPECT_EQ(RowAttributes(5), Repeat('1', c.from) + Repeat('4', c.to - c.from) + Repeat('1', kept));
            EXPECT_EQ(RowText(6), Repeat('y', 80));
            EXPECT_EQ(Cursor(), (CursorAt{5, c.after}));
            // Blanking up to column 79 writes the last cell of the row, yet no wrap may be left
            // pending, even with wrap on.
            EXPECT_EQ(terminal.pendingWrap, 0);
        }
}

// Row 23 is where writing past column 79 with wrap on could push the screen up, so the three forms
// of the sequence are tried at the left edge, mid-row and at the right edge.
TEST_F(EditTest, EraseLineOnTheLastRowNeverScrolls) {
    for (bool wrap : {false, true})
        for (const char* bytes : {"[K", "[1K", "[2K"})
            for (int column : {0, 10, 79}) {
                SCOPED_TRACE(std::string("ESC ") + bytes + " at column " + std::to_string(column) +
                             (wrap ? ", wrap on" : ", wrap off"));
                Reset();
                FillScreen(AttrBold);
                settings.wrap = wrap;
                PutCursor({23, column});
                Push(Esc(bytes));
                EXPECT_EQ(Cursor().row, 23);
                // Row 23 itself is left out of the comparison because the sequence has just
                // blanked part or all of it.
                EXPECT_EQ(RowLetters().substr(0, 23), "ABCDEFGHIJKLMNOPQRSTUVW");
                EXPECT_EQ(LineText(274), Repeat(char('a' + 274 % 26), 80));  // nothing went into the history
            }
}

// The same current attribute applies to both sequences, so the difference in the blanks comes from
// the operation alone. Row 3 is checked first; the later ED starts on row 4 and can't reach it.
TEST_F(EditTest, ReverseBlanksFromEraseLineNormalBlanksFromEraseDisplay) {
    FillRow(3, "x", AttrBold);
    FillRow(4, "x", AttrBold);
    terminal.attribute = AttrReverse;
    PutCursor({3, 70});
    Push(Esc("[K"));
    EXPECT_EQ(RowAttributes(3).substr(70), Repeat('4', 10));
    PutCursor({4, 70});
    Push(Esc("[J"));
    EXPECT_EQ(RowAttributes(4).substr(70), Repeat('0', 10));
}

// A row with the alphabet followed by spaces, or digits repeated across it;
// every attribute 1 but column 77's, which is 4.
struct DeleteCharsCase {
    const char* label;
    // Names the pattern and isn't the text itself: "digits" selects the repeated digits, any other
    // value the alphabet padded with 54 spaces.
    const char* fill;
    int column;
    // Complete with its ESC, unlike the bytes of the erase cases above.
    std::string bytes;
    std::string text;
    std::string attributes;
};

const std::string Alphabet = "abcdefghijklmnopqrstuvwxyz";
const std::string Digits = "0123456789";

// The blanks that enter at the right take the attribute which the first blanked column had before
// the shift. DCH 3 at column 10 blanks columns 77 to 79: the old 4 of column 77 moves to column
// 74, and the three blanks are 4 as well. DCH 1 blanks column 79 alone, whose attribute was 1.
TEST_F(EditTest, DeleteCharactersShiftsTheRestOfTheRowLeft) {
    const DeleteCharsCase cases[] = {
        {"DCH 3 at column 10", "alphabet", 10, Esc("[3P"), "abcdefghij" "nopqrstuvwxyz" + Repeat(' ', 57),
         Repeat('1', 74) + "4" "11" "444"},
        {"DCH 5 at column 77 blanks 77 to 79 only", "digits", 77, Esc("[5P"),
         "0123456789012345678901234567890123456789012345678901234567890123456789" "0123456" "   ",
         Repeat('1', 77) + "444"},
        {"DCH with no parameter deletes one", "alphabet", 0, Esc("[P"), "bcdefghijklmnopqrstuvwxyz" + Repeat(' ', 55),
         Repeat('1', 76) + "4" "1" "11"},
        {"DCH 0 deletes one", "alphabet", 0, Esc("[0P"), "bcdefghijklmnopqrstuvwxyz" + Repeat(' ', 55),
         Repeat('1', 76) + "4" "1" "11"},
        {"DCH 80 at column 0 blanks the row with column 0's attribute", "alphabet", 0, Esc("[80P"),
         Repeat(' ', 80), Repeat('1', 80)},
        {"DCH 40000 (a negative count) does nothing", "alphabet", 10, Esc("[40000P"),
         Alphabet + Repeat(' ', 54), Repeat('1', 77) + "4" "11"},
        {"DCH 65535 (minus one) does nothing", "alphabet", 10, Esc("[65535P"), Alphabet + Repeat(' ', 54),
         Repeat('1', 77) + "4" "11"},
    };
    for (const DeleteCharsCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        FillRow(8, std::string(c.fill) == "digits" ? Digits : Alphabet + Repeat(' ', 54), AttrBold);
        // One odd attribute near the right edge shows both how far the attributes moved and where
        // the blanks got theirs. Counts are read as signed 16-bit numbers: 40000 becomes -25536
        // and 65535 becomes -1.
        RowAttrs(8)[77] = AttrReverse;
        FillRow(9, "z", AttrBold);
        PutCursor({8, c.column});
        Push(c.bytes);
        EXPECT_EQ(RowText(8), c.text);
        EXPECT_EQ(RowAttributes(8), c.attributes);
        EXPECT_EQ(RowText(9), Repeat('z', 80));
        EXPECT_EQ(Cursor(), (CursorAt{8, c.column}));
    }
}

// Inserting and deleting lines work on the live screen from the cursor row to
// row 23, whatever the region; rows are filled with their letters.
struct LinesCase {
    const char* label;
    // The scroll region in rows counted from 1, while the cursor row below counts from 0.
    int top, bottom;
    int row;
    std::string bytes;
    // One character for each of the 24 rows, with a space for a row that ends blank.
    const char* screen;
};

// IL 2 on row 20 moves U and V down to rows 22 and 23 and drops W and X; DL 2 there moves W and X
// up and blanks the last two rows. A count beyond the rows that remain, such as 10 on row 20, just
// blanks them.
TEST_F(EditTest, InsertAndDeleteLinesWithinTheLiveScreen) {
    const LinesCase cases[] = {
        {"IL 2 on row 20", 1, 24, 20, Esc("[2L"), "ABCDEFGHIJKLMNOPQRST  UV"},
        {"IL 10 on row 20 blanks to the end", 1, 24, 20, Esc("[10L"), "ABCDEFGHIJKLMNOPQRST    "},
        {"IL on row 23", 1, 24, 23, Esc("[L"), "ABCDEFGHIJKLMNOPQRSTUVW "},
        {"IL 1 on row 0 ignores region 5-20", 5, 20, 0, Esc("[1L"), " ABCDEFGHIJKLMNOPQRSTUVW"},
        {"IL 40000 (negative) does nothing", 1, 24, 5, Esc("[40000L"), "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"IL with two parameters does nothing", 1, 24, 5, Esc("[2;2L"), "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"DL 2 on row 20", 1, 24, 20, Esc("[2M"), "ABCDEFGHIJKLMNOPQRSTWX  "},
        {"DL on row 0", 1, 24, 0, Esc("[M"), "BCDEFGHIJKLMNOPQRSTUVWX "},
        {"DL 0 on row 23", 1, 24, 23, Esc("[0M"), "ABCDEFGHIJKLMNOPQRSTUVW "},
        {"DL 30 on row 5 blanks to the end", 1, 24, 5, Esc("[30M"), "ABCDE                   "},
        {"DL 1 on row 6 ignores region 5-20", 5, 20, 6, Esc("[M"), "ABCDEFHIJKLMNOPQRSTUVWX "},
        {"DL 40000 (negative) does nothing", 1, 24, 5, Esc("[40000M"), "ABCDEFGHIJKLMNOPQRSTUVWX"},
    };
    for (const LinesCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        FillScreen(AttrBold);
        terminal.regionTop = int16_t(c.top);
        terminal.regionBottom = int16_t(c.bottom);
        // Differs from the filler's 1 and from the 0 expected in new blank rows, which must not
        // take the current attribute.
        terminal.attribute = AttrReverse;
        PutCursor({c.row, 3});
        Push(c.bytes);
        EXPECT_EQ(RowLetters(), c.screen);
        for (int r = 0; r < ScreenRows; ++r)
            EXPECT_EQ(RowAttributes(r), Repeat(c.screen[r] == ' ' ? '0' : '1', 80)) << "row " << r;
        EXPECT_EQ(Cursor(), (CursorAt{c.row, 3}));
        EXPECT_EQ(LineText(274), Repeat(char('a' + 274 % 26), 80));  // the history never changes
    }
}

TEST_F(EditTest, RenditionValuesAreNeverCombined) {
    // Pairs of selector and resulting attribute: 1, 4 and 5 give bold, 7 gives reverse, and the
    // other values listed fall back to normal.
    const std::pair<int, int> table[] = {{0, 0}, {1, 1}, {2, 0}, {3, 0}, {4, 1}, {5, 1},
                                         {6, 0}, {7, 4}, {8, 0}, {30, 0}, {65535, 0}};
    for (auto [selector, attribute] : table) {
        terminal.attribute = AttrReverse;
        // The starting attribute must differ from the expected one, or a call that changed nothing
        // would pass.
        if (attribute == AttrReverse) terminal.attribute = AttrBold;
        SetRendition(uint16_t(selector));
        EXPECT_EQ(terminal.attribute, attribute) << "SetRendition(" << selector << ")";
    }
    // Bold followed by reverse must end as 4; combining the two would give 5.
    SetRendition(1);
    SetRendition(7);
    EXPECT_EQ(terminal.attribute, AttrReverse);
}

// ---- what each operation invalidates ----

// The bytes of a sequence straight to the interpreter, without the update that
// ends a received chunk, so the invalid area can still be seen.
void Interpret(const std::string& bytes) {
    for (char b : bytes) InterpretByte(BYTE(b));
}

TEST_F(EditWindowTest, OperationsInvalidateTheWholeWindowAndLeaveThePainting) {
    const PixelRect client = ClientArea();
    // DL with a negative count is in this list although it moves no line: it still invalidates the
    // window, while DCH and IL with the same count, in the second loop, do not.
    for (const char* bytes : {"[J", "[1J", "[2J", "#8", "[P", "[L", "[M", "[40000M"}) {
        Interpret(Esc(bytes));
        EXPECT_EQ(paints, 0) << "ESC " << bytes;
        EXPECT_EQ(UpdateRect(), client) << "ESC " << bytes;
        EXPECT_TRUE(UpdateErases()) << "ESC " << bytes;
    }
    // The area invalidated by the first loop has to be gone by now, or UpdateRect would still
    // return the client area here.
    for (const char* bytes : {"[3J", "[40000P", "[40000L"}) {
        Interpret(Esc(bytes));
        EXPECT_EQ(UpdateRect(), PixelRect{}) << "ESC " << bytes << " invalidates nothing";
    }
}

// Unlike the operations above, EL paints without waiting for the end of the chunk: one paint is
// counted although Interpret requests none. The caret must be back at the cursor, column 5, and
// not where the blanks ended.
TEST_F(EditWindowTest, EraseInLineUpdatesTheWindowAtOnce) {
    FillRow(0, "x");
    PutCursor({0, 5});
    Interpret(Esc("[K"));
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(CaretPos(), (PixelPoint{5 * terminalFonts.cellWidth, 0}));
}

}  // namespace
