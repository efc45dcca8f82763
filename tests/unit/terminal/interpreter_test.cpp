// Escape sequences as the host sends them: cursor moves and their parameter
// rules, renditions, modes, regions, the identification reply, character-set
// designations, and sequences that are cut, restarted or split over chunks.
#include <string>
#include <vector>

#include "platform/headless.h"
#include "settings/settings.h"
#include "telnet/filter.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"

namespace {

using InterpreterTest = TerminalTest;

struct CursorCase {
    const char* label;
    // Rows and columns of CursorAt count from 0, the parameters in a sequence from 1.
    CursorAt start;
    std::string bytes;
    CursorAt cursor;
};

// ESC [ 5;10 H therefore lands on {4, 9}. A missing or zero parameter counts as 1, and since
// parameters are kept in 16 bits, 65536 becomes 0 and moves one row. With a BS inside the sequence
// the cursor goes from column 20 to 19 first and then 5 to the right, to 24. An ESC inside drops
// what came before it: the 3 is forgotten and the cursor moves up 2, from row 10 to 8.
TEST_F(InterpreterTest, CursorMovesAndTheirParameters) {
    const CursorCase cases[] = {
        {"ESC [ 5;10 H", {0, 0}, Esc("[5;10H"), {4, 9}},
        {"ESC [ 5;10 f", {0, 0}, Esc("[5;10f"), {4, 9}},
        {"ESC [ H is home", {7, 30}, Esc("[H"), {0, 0}},
        {"ESC [ 0;0 H is home", {7, 30}, Esc("[0;0H"), {0, 0}},
        {"ESC [ 10 H: one parameter is the row", {7, 30}, Esc("[10H"), {9, 0}},
        {"ESC [ 24;80 H", {0, 0}, Esc("[24;80H"), {23, 79}},
        {"ESC [ 10;200 H clamps the column", {0, 0}, Esc("[10;200H"), {9, 79}},
        {"ESC [ 1;2;3 H does nothing", {7, 30}, Esc("[1;2;3H"), {7, 30}},
        {"ESC [ 3 A", {10, 5}, Esc("[3A"), {7, 5}},
        {"ESC [ A moves one", {10, 5}, Esc("[A"), {9, 5}},
        {"ESC [ 0 B moves one", {10, 5}, Esc("[0B"), {11, 5}},
        {"ESC [ 5 C", {10, 5}, Esc("[5C"), {10, 10}},
        {"ESC [ 100 C stops at column 79", {10, 5}, Esc("[100C"), {10, 79}},
        {"ESC [ 100 D stops at column 0", {10, 5}, Esc("[100D"), {10, 0}},
        {"ESC [ 65536 B wraps to 0, so one", {10, 5}, Esc("[65536B"), {11, 5}},
        {"ESC [ 2;3 A with two parameters does nothing", {10, 5}, Esc("[2;3A"), {10, 5}},
        {"ESC D index", {3, 40}, Esc("D"), {4, 40}},
        {"ESC E next line", {3, 40}, Esc("E"), {4, 0}},
        {"ESC M reverse index", {3, 40}, Esc("M"), {2, 40}},
        {"ESC 7 and ESC 8 save and restore", {3, 40}, Esc("7") + Esc("[20;30H") + Esc("8"), {3, 40}},
        {"ESC 8 without a save goes home", {3, 40}, Esc("8"), {0, 0}},
        {"a CR inside a sequence is lost with it", {5, 40}, Esc("[12\r"), {5, 40}},
        {"an ESC inside a sequence restarts it", {10, 5}, Esc("[3") + Esc("[2A"), {8, 5}},
        {"BS inside a sequence acts at once", {0, 20}, Esc("[\b5C"), {0, 24}},
        {"BEL inside a sequence leaves it going", {0, 0}, Esc("[1\a0H"), {9, 0}},
        {"ESC c changes nothing", {3, 40}, Esc("c"), {3, 40}},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        PutCursor(c.start);
        Push(c.bytes);
        EXPECT_EQ(Cursor(), c.cursor);
        // Both state machines must be idle again, the filter in Data and the interpreter in
        // EscapeStart, or the next byte would be taken as part of this sequence.
        EXPECT_EQ(receiveFilter.ReceiveState, Data);
        EXPECT_EQ(interpreter.EscState, EscapeStart);
        EXPECT_EQ(RowText(c.start.row), Padded(""));  // nothing of a sequence is displayed
    }
}

// Cursor moves with the region 5 to 20 (rows 4 to 19) on a screen of lettered
// rows: none of them scrolls. Up and down stop at the region's edge only when
// they start inside the region on that side.
struct MarginCase {
    const char* label;
    // The region's rows count from 1, so 5 and 20 are rows 4 and 19 of the cursor positions here.
    int top, bottom;
    CursorAt start;
    std::string bytes;
    CursorAt cursor;
};

// Going up from row 22, below the region, the cursor stops at row 4; going up from row 2, above
// it, it passes on to row 0. Going down from row 2 stops at row 19, but from row 21 it reaches 23.
// Absolute positioning and the restored cursor ignore the region and are limited by the screen
// alone.
TEST_F(InterpreterTest, CursorMovesNeverScroll) {
    const MarginCase cases[] = {
        {"CUP inside", 5, 20, {2, 3}, Esc("[10;7H"), {9, 6}},
        {"CUP above", 5, 20, {10, 3}, Esc("[2;7H"), {1, 6}},
        {"CUP below", 5, 20, {10, 3}, Esc("[23;7H"), {22, 6}},
        {"CUP row 25 with the full region", 1, 24, {10, 3}, Esc("[25;1H"), {23, 0}},
        {"CUP row 40", 5, 20, {10, 3}, Esc("[40H"), {23, 0}},
        {"CUU inside", 5, 20, {10, 3}, Esc("[3A"), {7, 3}},
        {"CUU stops at the region's first row", 5, 20, {10, 3}, Esc("[30A"), {4, 3}},
        {"CUU on the region's first row", 5, 20, {4, 3}, Esc("[A"), {4, 3}},
        {"CUU above", 5, 20, {2, 3}, Esc("[9A"), {0, 3}},
        {"CUU from below stops at the region's first row", 5, 20, {22, 3}, Esc("[30A"), {4, 3}},
        {"CUU far with the full region", 1, 24, {5, 3}, Esc("[30A"), {0, 3}},
        {"CUD inside stops at the region's last row", 5, 20, {10, 3}, Esc("[30B"), {19, 3}},
        {"CUD on the region's last row", 5, 20, {19, 3}, Esc("[B"), {19, 3}},
        {"CUD from above stops at the region's last row", 5, 20, {2, 3}, Esc("[30B"), {19, 3}},
        {"CUD below", 5, 20, {21, 3}, Esc("[5B"), {23, 3}},
        {"CUD on row 23 with the full region", 1, 24, {23, 3}, Esc("[B"), {23, 3}},
        {"DECRC inside", 5, 20, {10, 3}, Esc("7") + Esc("[H") + Esc("8"), {10, 3}},
        {"DECRC above", 5, 20, {2, 3}, Esc("7") + Esc("[H") + Esc("8"), {2, 3}},
        {"DECRC below", 5, 20, {22, 3}, Esc("7") + Esc("[H") + Esc("8"), {22, 3}},
    };
    for (const MarginCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        FillScreen();
        terminal.regionTop = int16_t(c.top);
        terminal.regionBottom = int16_t(c.bottom);
        PutCursor(c.start);
        Push(c.bytes);
        EXPECT_EQ(Cursor(), c.cursor);
        EXPECT_EQ(RowLetters(), "ABCDEFGHIJKLMNOPQRSTUVWX");
        EXPECT_EQ(LineText(274), std::string(80, char('a' + 274 % 26)));
    }
}

// Sequences of later terminals with intermediate bytes are consumed whole; ESC (,
// ESC ) and ESC # keep their meanings.
TEST_F(InterpreterTest, SequencesWithIntermediateBytesHaveNoEffect) {
    const std::pair<std::string, std::string> cases[] = {  // bytes from column 5; the row afterwards
        {Esc("*B") + "a", "     a"},
        {Esc("+0") + "a", "     a"},
        {Esc(" F") + "a", "     a"},
        {Esc("$)B") + "a", "     a"},           // more than one intermediate
        {Esc("*\rB") + "a", "     Ba"},         // a CR ends it and is lost with it
        {Esc("*") + Esc("[2Ca"), "       a"},   // an ESC starts afresh
        {Esc("(0") + "q" + Esc("(B") + "q", "     -q"},
    };
    for (const auto& [bytes, row] : cases) {
        Reset();
        PutCursor({0, 5});
        Push(bytes);
        // substr(1) leaves out the ESC byte, which the message spells out instead.
        EXPECT_EQ(RowText(0), Padded(row)) << "ESC " << bytes.substr(1);
        EXPECT_EQ(receiveFilter.ReceiveState, Data);
        // 1 is the text set and 2 line drawing. Sequences such as ESC $ ) B must not be mistaken
        // for the shorter ESC ) B, which would set G1 to 1. The last case does change G0, but sets
        // it back to 1 itself.
        EXPECT_EQ(receiveFilter.G0, 1);
        EXPECT_EQ(receiveFilter.G1, 2);
    }
}

TEST_F(InterpreterTest, ByteEndingAnUnknownSequenceIsConsumed) {
    PutCursor({5, 40});
    Push(Esc("[12\rH"));  // the CR ends the sequence; the H is ordinary text
    EXPECT_EQ(RowText(5), Padded(std::string(40, ' ') + "H"));
    EXPECT_EQ(Cursor(), (CursorAt{5, 41}));
    // X is no command known here, yet it ends the sequence and is swallowed; the 'y' lands
    // directly after the H.
    Push(Esc("[5X") + "y");
    EXPECT_EQ(RowText(5).substr(40, 2), "Hy");
}

TEST_F(InterpreterTest, SequenceSplitAcrossChunks) {
    // Each split must end on row 9, column 0. The last one also completes a first sequence, to
    // home, before a second one in the same chunk.
    const std::vector<std::string> splits[] = {
        {Esc("[1"), "0H"},
        {Esc(""), "[10H"},
        {Esc("["), "1", "0", "H"},
        {Esc("[1;"), "1H" + Esc("[10;1") + "H"},
    };
    for (const auto& chunks : splits) {
        Reset();
        for (const std::string& chunk : chunks) Push(chunk);
        // For the chunk that is a lone ESC, substr(1) starts at the string's end, which is allowed
        // and gives an empty text.
        EXPECT_EQ(Cursor(), (CursorAt{9, 0})) << "split after " << chunks[0].substr(1);
    }
}

// Later parameters are ignored and not applied in turn: 0;7 gives normal and 1;7 gives bold.
TEST_F(InterpreterTest, RenditionComesFromTheFirstParameter) {
    const std::pair<std::string, int> cases[] = {
        {"[1;7m", AttrBold},   {"[7;1m", AttrReverse},  {"[m", AttrNormal},
        {"[1;2;3m", AttrBold}, {"[0;7m", AttrNormal},   {"[7;;1m", AttrReverse},
        {"[4m", AttrBold},     {"[65543m", AttrReverse},  // 65543 is 7 modulo 65536
    };
    for (const auto& [bytes, attribute] : cases) {
        Reset();
        // Starts from an attribute other than the expected one, so that a sequence without effect
        // can't pass.
        terminal.attribute = attribute == AttrReverse ? AttrBold : AttrReverse;
        Push(Esc(bytes));
        EXPECT_EQ(terminal.attribute, attribute) << "ESC " << bytes;
    }
}

// Mode 1 is accepted with or without the question mark, but not together with a second parameter.
// 11 must not be read as 1, and mode 7 must leave both the cursor keys and the wrap setting alone.
TEST_F(InterpreterTest, ModesSelectOnlyTheCursorKeys) {
    const struct {
        const char* bytes;
        int before, after;
    } cases[] = {
        {"[?1h", 0, 1}, {"[1h", 0, 1}, {"[?7h", 0, 0}, {"[?1;7h", 0, 0}, {"[11h", 0, 0},
        {"[?1l", 1, 0}, {"[1l", 1, 0}, {"[?7l", 1, 1}, {"[?1;7l", 1, 1},
    };
    for (const auto& c : cases) {
        Reset();
        terminal.cursorKeyMode = uint16_t(c.before);
        settings.wrap = 0;
        Push(Esc(c.bytes));
        EXPECT_EQ(terminal.cursorKeyMode, c.after) << "ESC " << c.bytes;
        EXPECT_EQ(settings.wrap, 0) << "ESC " << c.bytes;
    }
}

// The cursor goes to column 0 of the region's last row, not to home: 5;20 puts it on row 19. A
// missing or zero top becomes 1, a missing bottom 24, and values above 24 are cut to 24. With 5;3
// the same rule gives row 2, although the top lies below it.
TEST_F(InterpreterTest, ScrollRegionAndWhereTheCursorLands) {
    const struct {
        const char* bytes;
        int top, bottom;
        CursorAt cursor;
    } cases[] = {
        {"[r", 1, 24, {23, 0}},       {"[5;20r", 5, 20, {19, 0}}, {"[5r", 5, 24, {23, 0}},
        {"[0;10r", 1, 10, {9, 0}},     {"[5;99r", 5, 24, {23, 0}}, {"[99;99r", 24, 24, {23, 0}},
        {"[5;3r", 5, 3, {2, 0}},      {"[24;1r", 24, 1, {0, 0}},  // top below bottom: taken, nothing scrolls
        {"[1;2;3r", 3, 12, {6, 30}},  // three parameters: nothing changes
    };
    for (const auto& c : cases) {
        Reset();
        // A region and cursor that no accepted sequence in the table produces, so the case that
        // must change nothing can be told from the others.
        terminal.regionTop = 3;
        terminal.regionBottom = 12;
        PutCursor({6, 30});
        Push(Esc(c.bytes));
        EXPECT_EQ(terminal.regionTop, c.top) << "ESC " << c.bytes;
        EXPECT_EQ(terminal.regionBottom, c.bottom) << "ESC " << c.bytes;
        EXPECT_EQ(Cursor(), c.cursor) << "ESC " << c.bytes;
    }
}

TEST_F(InterpreterTest, IdentifyRepliesWithExactlySevenBytes) {
    PutCursor({2, 3});
    Push(Esc("Z"));
    // The seven bytes are ESC, [, ?, 1, ;, 7 and c. Sent() also empties what it returns, so the
    // check at the end sees just what came after this point.
    EXPECT_EQ(Sent(), "\x1b[?1;7c");
    EXPECT_EQ(RowText(2), Padded(""));
    EXPECT_EQ(Cursor(), (CursorAt{2, 3}));
    Push(Esc("[c") + Esc("[0c"));  // only ESC Z is answered
    EXPECT_EQ(Sent(), "");
}

// Two requests in one chunk give two complete replies, and the text between them is neither lost
// nor mixed into them.
TEST_F(InterpreterTest, ReplyLeavesBeforeTheRestOfTheChunk) {
    Push(Esc("Z") + "abc" + Esc("Z"));
    EXPECT_EQ(Sent(), "\x1b[?1;7c\x1b[?1;7c");
    EXPECT_EQ(RowText(0), Padded("abc"));
}

// The designators 0 and 2 select line drawing (2), while B, A and 1 select the text set (1). An
// unknown one such as x is consumed and writes neither field.
TEST_F(InterpreterTest, DesignationsOfG0AndG1) {
    const struct {
        const char* bytes;
        int g0, g1;
    } cases[] = {
        {"(0", 2, 9}, {"(2", 2, 9}, {"(B", 1, 9}, {"(A", 1, 9}, {"(1", 1, 9}, {"(x", 9, 9},
        {")0", 9, 2}, {")2", 9, 2}, {")B", 9, 1}, {")A", 9, 1}, {")1", 9, 1}, {")x", 9, 9},
    };
    for (const auto& c : cases) {
        Reset();
        receiveFilter.G0 = receiveFilter.G1 = 9;  // neither set: shows what a designation wrote
        Push(Esc(c.bytes));
        EXPECT_EQ(receiveFilter.G0, c.g0) << "ESC " << c.bytes;
        EXPECT_EQ(receiveFilter.G1, c.g1) << "ESC " << c.bytes;
        EXPECT_EQ(RowText(0), Padded("")) << "ESC " << c.bytes;
    }
}

// G0 is in use without any SO, so a designation into it takes effect from the next letter.
TEST_F(InterpreterTest, LineDrawingInG0UntilTheTextSetReturns) {
    Push(Esc("(0") + "lqk" + Esc("(B") + "lqk");
    EXPECT_EQ(RowText(0), Padded("+-+lqk"));
}

TEST_F(InterpreterTest, HashEightFillsTheWholeBufferWithE) {
    FillScreen(AttrReverse);
    terminal.attribute = AttrBold;
    PutCursor({4, 4});
    // ESC # 3 is consumed without effect; row 0 must keep its letters, which also shows that '#'
    // alone doesn't trigger the fill.
    Push(Esc("#3"));
    EXPECT_EQ(RowText(0), std::string(80, 'A'));
    Push(Esc("#8"));
    // Runs over the history as well as the live screen. The cells get attribute 0 although bold
    // was current, and the current attribute itself is reset, while the cursor stays.
    for (int line = 0; line < BufferLines; ++line) {
        EXPECT_EQ(LineText(line), std::string(80, 'E')) << "line " << line;
        for (int c = 0; c < ScreenColumns; ++c) ASSERT_EQ(LineAttrs(line)[c], 0) << "line " << line;
    }
    EXPECT_EQ(terminal.attribute, AttrNormal);
    EXPECT_EQ(Cursor(), (CursorAt{4, 4}));
}

// Neither sequence may leave a character behind or touch the cursor-key mode, so the 'x' lands in
// column 0.
TEST_F(InterpreterTest, KeypadModesAreAcceptedWithoutEffect) {
    Push(Esc("=") + Esc(">") + "x");
    EXPECT_EQ(RowText(0), Padded("x"));
    EXPECT_EQ(terminal.cursorKeyMode, 0);
}

TEST_F(InterpreterTest, UnknownStateShowsTheBoxOnceAndStartsAfresh) {
    // 42 stands for a state the interpreter doesn't know, and the 9 in param1 makes its return to
    // 0 visible.
    interpreter.EscState = 42;
    interpreter.param1 = 9;
    EXPECT_EQ(InterpretByte('A'), Data);
    // An assertion, because the lines below index the first box and need it to exist.
    ASSERT_EQ(headless::MessageBoxes().size(), 1u);
    EXPECT_EQ(headless::MessageBoxes()[0].text, "Unknown state");
    EXPECT_EQ(headless::MessageBoxes()[0].caption, "error");
    EXPECT_EQ(headless::MessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(interpreter.EscState, EscapeStart);
    EXPECT_EQ(interpreter.param1, 0);
    // The next sequence must work normally: the cursor moves by 3, with nothing left over from the
    // old parameter, and no second box appears.
    Push(Esc("[3C"));
    EXPECT_EQ(Cursor(), (CursorAt{0, 3}));
    EXPECT_EQ(headless::MessageBoxes().size(), 1u);
}

}  // namespace
