// Selecting a block of cells with the mouse, copying it, pasting to the host.
#include <gtest/gtest.h>

#include <string>

#include "net/connection.h"
#include "platform/headless.h"
#include "telnet/filter.h"
#include "terminal/display.h"
#include "terminal/selection.h"
#include "tests/support/socket_pair.h"
#include "tests/unit/shell/terminal_window_fixture.h"

namespace {

class SelectionTest : public TerminalWindow {
protected:
    void SetUp() override {
        TerminalWindow::SetUp();
        pair = MakeSocketPair();
        connection.socket = SOCKET(pair.ours);
        // Row r of the live screen reads "row r:" followed by letters.
        for (int r = 0; r < ScreenRows; ++r) {
            std::string text = "row " + std::to_string(r) + ": abcdefghijklmnopqrstuvwxyz";
            PutText(FirstLiveLine + r, 0, text.c_str());
        }
        headless::SetClipboardText("before");
    }
    void TearDown() override {
        CloseSocketPair(pair);
        TerminalWindow::TearDown();
    }
    void Drag(int x0, int y0, int x1, int y1) {
        headless::Mouse(hwnd, WM_LBUTTONDOWN, x0, y0);
        headless::Mouse(hwnd, WM_MOUSEMOVE, x1, y1);
        headless::Mouse(hwnd, WM_LBUTTONUP, x1, y1);
        headless::Pump();
    }
    void Copy() {
        SendMessage(hwnd, WM_COMMAND, CmdCopy, 0);
        headless::Pump();
    }
    SocketPair pair;
};

TEST_F(SelectionTest, ClickWithoutDragSelectsNothing) {
    headless::Click(hwnd, 40, 40);
    headless::Pump();
    Copy();
    EXPECT_EQ(headless::ClipboardText(), "before");
}

TEST_F(SelectionTest, DragSelectsSnappedCellsAndCopyTakesThem) {
    Drag(17, 50, 83, 81);  // columns 2 to 9 of window rows 3 to 5
    EXPECT_EQ(selection.selectionRect.left, 16);
    EXPECT_EQ(selection.selectionRect.top, 48);
    EXPECT_EQ(selection.selectionRect.right, 80);
    EXPECT_EQ(selection.selectionRect.bottom, 96);
    EXPECT_EQ(headless::ReadPixel(hwnd, 20, 52), RGB(0, 0, 0));  // highlighted: the white cell inverted
    Copy();
    EXPECT_EQ(headless::ClipboardText(), "w 3: abc\r\nw 4: abc\r\nw 5: abc\r\n");
    EXPECT_EQ(headless::ReadPixel(hwnd, 20, 52), RGB(255, 255, 255));  // highlight gone
    headless::SetClipboardText("after");
    Copy();  // the selection was used up
    EXPECT_EQ(headless::ClipboardText(), "after");
}

// The host writes a character into a highlighted row: the paint of its cell
// leaves the rest of the row, so Copy takes the highlight away without a trace.
TEST_F(SelectionTest, TheHighlightStaysWhileTheHostWritesIntoItsRows) {
    Drag(17, 50, 83, 81);  // columns 2 to 9 of window rows 3 to 5
    const std::string bytes = "\x1b[4;41HX";  // window row 3, column 40
    FilterReceived(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    headless::Pump();
    EXPECT_EQ(headless::ReadPixel(hwnd, 20, 52), RGB(0, 0, 0)) << "still highlighted";
    Copy();
    EXPECT_EQ(headless::ReadPixel(hwnd, 20, 52), RGB(255, 255, 255)) << "back to white";
}

TEST_F(SelectionTest, CopyKeepsTrailingBlanksAndReadsTheLinesShown) {
    for (int c = 0; c < ScreenColumns; ++c) LineChars(FirstLiveLine + 10)[c] = ' ';
    Drag(0, 160, 639, 160);  // window row 10, all 80 columns
    Copy();
    EXPECT_EQ(headless::ClipboardText(), std::string(80, ' ') + "\r\n");

    PutText(100, 0, "history line 100");
    headless::Scroll(hwnd, SB_THUMBPOSITION, 100);
    headless::Pump();
    Drag(0, 0, 127, 0);  // row 0 of the view, columns 0 to 15
    Copy();
    EXPECT_EQ(headless::ClipboardText(), "history line 100\r\n");
}

TEST_F(SelectionTest, DragAboveTheStartGivesEmptyTextAndLeftOfItBareLineEnds) {
    Drag(80, 80, 120, 0);  // bottom above top
    Copy();
    EXPECT_EQ(headless::ClipboardText(), "");
    Drag(80, 80, 0, 100);  // right edge left of the left edge: one CR LF per row
    Copy();
    EXPECT_EQ(headless::ClipboardText(), "\r\n\r\n");
}

TEST_F(SelectionTest, DragToTheLastPixelRowTakesTwentyFiveRowsWhole) {
    Drag(0, 0, 639, 383);  // the last pixel row reaches window row 24 (buffer line 299)
    Copy();
    const std::string text = headless::ClipboardText();
    EXPECT_EQ(text.size(), size_t(25 * 82));
    EXPECT_EQ(text.substr(0, 8), "row 0: a");
}

// The window does not capture the mouse: moves and the release outside its
// client area are not seen, so the drag goes on when the pointer comes back.
TEST_F(SelectionTest, DragOutsideTheWindowIsNotFollowedAndItsReleaseNotSeen) {
    headless::Mouse(hwnd, WM_LBUTTONDOWN, 17, 50);
    headless::Mouse(hwnd, WM_MOUSEMOVE, 83, 81);
    headless::Mouse(hwnd, WM_MOUSEMOVE, 700, 81);   // right of the client area
    headless::Mouse(hwnd, WM_MOUSEMOVE, 83, -5);    // above it
    headless::Mouse(hwnd, WM_LBUTTONUP, 700, 500);  // released outside
    headless::Pump();
    EXPECT_EQ(selection.selectionRect.right, 80);
    EXPECT_EQ(selection.selectionRect.bottom, 96);
    EXPECT_EQ(selection.selecting, 1);
    headless::Mouse(hwnd, WM_MOUSEMOVE, 43, 33);  // back over the window, the button up
    headless::Pump();
    EXPECT_EQ(selection.selectionRect.right, 40);
    EXPECT_EQ(selection.selectionRect.bottom, 48);
}

TEST_F(SelectionTest, DragOffersItsCellsAsThePrimarySelectionAndKeepsTheHighlight) {
    Drag(17, 50, 83, 81);
    const std::string cells = "w 3: abc\r\nw 4: abc\r\nw 5: abc\r\n";  // as Copy puts them on the clipboard
    EXPECT_EQ(headless::PrimarySelection().text, cells);
    EXPECT_EQ(headless::ClipboardText(), "before");
    EXPECT_EQ(headless::ReadPixel(hwnd, 20, 52), RGB(0, 0, 0));  // still highlighted
    Copy();  // and still selected
    EXPECT_EQ(headless::ClipboardText(), cells);
    EXPECT_EQ(headless::PrimarySelection().text, cells);
}

struct NoCellsCase {
    const char* label;
    void (*act)(HWND hwnd);
};
const NoCellsCase NoCellsCases[] = {
    {"a click without a drag", [](HWND hwnd) { headless::Click(hwnd, 40, 40); }},
    {"a drag above the start",
     [](HWND hwnd) {
         headless::Mouse(hwnd, WM_LBUTTONDOWN, 80, 80);
         headless::Mouse(hwnd, WM_MOUSEMOVE, 120, 0);
         headless::Mouse(hwnd, WM_LBUTTONUP, 120, 0);
     }},
    {"a drag left of the start",
     [](HWND hwnd) {
         headless::Mouse(hwnd, WM_LBUTTONDOWN, 80, 80);
         headless::Mouse(hwnd, WM_MOUSEMOVE, 0, 100);
         headless::Mouse(hwnd, WM_LBUTTONUP, 0, 100);
     }},
    {"a button-up that ends no drag of the window's (a selection left from before)",
     [](HWND hwnd) {
         selection.selectionRect = {0, 0, 80, 16};
         headless::Mouse(hwnd, WM_LBUTTONUP, 40, 8);
     }},
};

TEST_F(SelectionTest, ButtonUpThatSelectedNoCellsLeavesThePrimarySelection) {
    for (const NoCellsCase& c : NoCellsCases) {
        SCOPED_TRACE(c.label);
        headless::SetPrimarySelection("elsewhere");
        c.act(hwnd);
        headless::Pump();
        EXPECT_EQ(headless::PrimarySelection().text, "elsewhere");
    }
}

// Paste sends the clipboard's text and a middle click the primary selection's, the same way.
struct PasteSource {
    const char* label;
    void (*offer)(const std::string& text);
    void (*paste)(HWND hwnd);
};
const PasteSource PasteSources[] = {
    {"Paste", headless::SetClipboardText, [](HWND hwnd) { SendMessage(hwnd, WM_COMMAND, CmdPaste, 0); }},
    {"middle click", headless::SetPrimarySelection,
     [](HWND hwnd) {
         headless::Mouse(hwnd, WM_MBUTTONDOWN, 300, 200);
         headless::Mouse(hwnd, WM_MBUTTONUP, 300, 200);
         headless::Pump();
     }},
};

TEST_F(SelectionTest, MiddleClickTypesThePrimarySelectionAsPasteTypesTheClipboard) {
    for (const PasteSource& source : PasteSources) {
        SCOPED_TRACE(source.label);
        settings.CRLFTranslation = 1;  // plays no part in a paste
        settings.LocalEcho = 1;
        terminal.row = 20;
        terminal.column = 0;
        display.viewTop = 100;
        headless::SetClipboardText("on the clipboard");
        headless::SetPrimarySelection("selected");
        source.offer("ls\r\nx\xE9y");
        source.paste(hwnd);
        EXPECT_EQ(ReadAvailable(pair.peer), "ls\r\nxy");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(RowChars(20)), 4), "lsxy") << "printable bytes echoed";
        EXPECT_EQ(display.viewTop, 100);  // the view stays where it is
    }
}

TEST_F(SelectionTest, PasteSendsEveryByteAsTypedButDropsHighOnes) {
    settings.CRLFTranslation = 1;  // plays no part in a paste
    display.viewTop = 100;
    headless::SetClipboardText("ls\r\nx\xE9y");
    SendMessage(hwnd, WM_COMMAND, CmdPaste, 0);
    EXPECT_EQ(ReadAvailable(pair.peer), "ls\r\nxy");
    EXPECT_EQ(display.viewTop, 100);  // a paste leaves the view where it is
}

}  // namespace
