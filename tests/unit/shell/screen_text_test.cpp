// What the terminal window hands a screen reader through SetScreenTextProc:
// the rows shown with their trailing blanks left out, the cursor while the
// live screen is shown, the selected cells.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless.h"
#include "telnet/filter.h"
#include "terminal/screen.h"
#include "tests/unit/shell/terminal_window_fixture.h"

namespace {

// Bytes from the host go through the telnet filter into the terminal, and the tests then read back
// what the window offers a screen reader. Scrolling, key presses and mouse drags change the view
// or the selection between readings. Messages are pumped after each such step so that the window
// has dealt with it before the next reading.
class ScreenTextTest : public TerminalWindow {
protected:
    void Receive(const std::string& bytes) {
        FilterReceived(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
        headless::Pump();
    }
    // The clipboard's text for a drag over cells of row `row`, columns first to end - 1.
    std::string CopyOf(int row, int first, int end) {
        // The drag ends on the last pixel of column end - 1, and both ends share one y, so a
        // single row is taken.
        const int cw = terminalFonts.cellWidth, ch = terminalFonts.cellHeight;
        headless::Mouse(hwnd, WM_LBUTTONDOWN, first * cw, row * ch);
        headless::Mouse(hwnd, WM_MOUSEMOVE, end * cw - 1, row * ch);
        headless::Mouse(hwnd, WM_LBUTTONUP, end * cw - 1, row * ch);
        headless::Pump();
        SendMessage(hwnd, WM_COMMAND, CmdCopy, 0);
        headless::Pump();
        return headless::ClipboardText();
    }
};

// The reader gets an entry for each screen row, so the list is filled up with empty strings for
// the blank rows.
std::vector<std::string> Rows(std::vector<std::string> first) {
    first.resize(ScreenRows);
    return first;
}

TEST_F(ScreenTextTest, RowsShownWithoutTrailingBlanksAndLineDrawingAsCopyGivesIt) {
    // Clears the screen, then uses ESC ( 0 to switch to the line-drawing set, where lqqk is the
    // top edge of a box, and ESC ( B to switch back. Nothing follows "last", so the cursor stays
    // at row 4, column 4.
    Receive("\x1b[H\x1b[2Jfirst row   \r\n  indented\r\n\x1b(0lqqk\x1b(B x\r\n\r\nlast");
    const headless::ScreenTextState shown = headless::ReadScreenText(hwnd);
    ASSERT_TRUE(shown.present);
    EXPECT_EQ(shown.rows, Rows({"first row", "  indented", "+--+ x", "", "last"}));
    EXPECT_EQ(shown.cursorRow, 4);
    EXPECT_EQ(shown.cursorColumn, 4);
    EXPECT_EQ(shown.cell.cx, terminalFonts.cellWidth);
    EXPECT_EQ(shown.cell.cy, terminalFonts.cellHeight);
    EXPECT_EQ(CopyOf(2, 0, 6), shown.rows[2] + "\r\n") << "the cells as Copy takes them";
}

TEST_F(ScreenTextTest, ScrolledBackTheHistoryAndNoCursor) {
    std::string lines = "\x1b[H\x1b[2J";
    // No line end follows the last line, so 30 lines on 24 rows push out exactly 6 and leave 7 to
    // 30 on the live screen. Three lines back, the view shows 4 to 27.
    for (int n = 1; n <= 30; ++n) lines += (n > 1 ? "\r\n" : "") + ("line " + std::to_string(n));
    Receive(lines);
    std::vector<std::string> live;
    for (int n = 7; n <= 30; ++n) live.push_back("line " + std::to_string(n));
    EXPECT_EQ(headless::ReadScreenText(hwnd).rows, live);

    for (int i = 0; i < 3; ++i) headless::Scroll(hwnd, SB_LINEUP);
    headless::Pump();
    const headless::ScreenTextState back = headless::ReadScreenText(hwnd);
    std::vector<std::string> older;
    for (int n = 4; n <= 27; ++n) older.push_back("line " + std::to_string(n));
    EXPECT_EQ(back.rows, older);
    EXPECT_EQ(back.cursorRow, -1);
    EXPECT_EQ(back.cursorColumn, -1);

    headless::PressKey(VK_SHIFT);
    headless::Pump();
    const headless::ScreenTextState again = headless::ReadScreenText(hwnd);
    EXPECT_EQ(again.rows, live);
    EXPECT_EQ(again.cursorRow, 23);
    EXPECT_EQ(again.cursorColumn, 7);
}

TEST_F(ScreenTextTest, SelectionIsTheDraggedCellsWithinTheRowsShown) {
    const int cw = terminalFonts.cellWidth, ch = terminalFonts.cellHeight;
    const RECT none = headless::ReadScreenText(hwnd).selection;
    EXPECT_TRUE(none.right <= none.left || none.bottom <= none.top) << "nothing selected";
    headless::Mouse(hwnd, WM_LBUTTONDOWN, 2 * cw, 3 * ch);
    // Right and bottom are exclusive: one pixel into column 9 snaps back to 9, while one pixel
    // into row 5 takes that whole row and gives 6.
    headless::Mouse(hwnd, WM_MOUSEMOVE, 9 * cw + 1, 5 * ch + 1);
    headless::Mouse(hwnd, WM_LBUTTONUP, 9 * cw + 1, 5 * ch + 1);
    headless::Pump();
    const RECT cells = headless::ReadScreenText(hwnd).selection;
    EXPECT_EQ(cells.left, 2);
    EXPECT_EQ(cells.top, 3);
    EXPECT_EQ(cells.right, 9);
    EXPECT_EQ(cells.bottom, 6);
    // A drag to the last pixel row reaches a 25th row: the reader is given the 24 shown.
    headless::Mouse(hwnd, WM_LBUTTONDOWN, 0, 0);
    headless::Mouse(hwnd, WM_MOUSEMOVE, 80 * cw - 1, 24 * ch - 1);
    headless::Mouse(hwnd, WM_LBUTTONUP, 80 * cw - 1, 24 * ch - 1);
    headless::Pump();
    EXPECT_EQ(headless::ReadScreenText(hwnd).selection.bottom, ScreenTextRows);
}

}  // namespace
