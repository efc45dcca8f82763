// The terminal window as start-up creates it: painting, caret, scroll-back,
// size limits, the menus and the commands.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/surface.h"
#include "platform/gdi.h"
#include "platform/headless.h"
#include "platform/headless_net.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "resources/resources.h"
#include "net/transport.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "shell/mainwindow.h"
#include "telnet/filter.h"
#include "terminal/display.h"
#include "terminal/screen.h"
#include "tests/support/program_state.h"
#include "tests/unit/shell/terminal_window_fixture.h"

namespace {

// Each test drives the main window with messages or simulated input and checks what results:
// pixels, scroll position, caret, menu marks, files or launches. Text goes directly into the
// screen buffer, and display.viewTop names the buffer line shown in the window's top row. At 275
// the view is on the live screen, and 1 is as far back as it scrolls. Pump and UpdateWindow let
// waiting messages and paints run before a check looks at their effect.
TEST_F(TerminalWindow, FirstPaintIsBlankWithTheScrollBoxAtTheBottom) {
    EXPECT_EQ(terminalFonts.cellWidth, 8);
    EXPECT_EQ(terminalFonts.cellHeight, 16);
    // The steps of 23 and 79 visit rows 0 and 23 and columns 0 and 79, which are the four corner
    // cells.
    for (int row = 0; row < ScreenRows; row += 23)
        for (int column = 0; column < ScreenColumns; column += 79)
            EXPECT_TRUE(CellAll(column, row, RGB(255, 255, 255))) << row << "," << column;
    int low = 0, high = 0;
    GetScrollRange(hwnd, SB_VERT, &low, &high);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 275);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 275);
}

TEST_F(TerminalWindow, ClientAreaIsHeldToEightyByTwentyFourCells) {
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 80 * 8);
    EXPECT_EQ(client.bottom, 24 * 16);
    // Asks for far more than the 640 by 384 pixels of the full screen; the client area must stop
    // at that size. Maximising must stop there as well.
    headless::Resize(hwnd, 4000, 4000);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 80 * 8);
    EXPECT_EQ(client.bottom, 24 * 16);
    ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 80 * 8);
    EXPECT_EQ(client.bottom, 24 * 16);
}

TEST_F(TerminalWindow, PaintsBoldInTheBoldFaceAndReverseAsInvertedCells) {
    PutText(FirstLiveLine, 0, "W");
    PutText(FirstLiveLine, 1, "W", AttrBold);
    PutText(FirstLiveLine, 2, "W", AttrReverse);
    PutText(FirstLiveLine, 5, " ", AttrReverse);
    Repaint();
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    const int normalInk = InkIn(0, 0, white), boldInk = InkIn(1, 0, white);
    EXPECT_GT(normalInk, 0);
    // More ink is the sign of the bold face; the same letter in the normal font would give an
    // equal count.
    EXPECT_GT(boldInk, normalInk);
    EXPECT_TRUE(CellAll(5, 0, black));  // a reverse blank is black in the default colours
    EXPECT_EQ(InkIn(2, 0, black), normalInk);  // white on black: the glyph inverted
}

TEST_F(TerminalWindow, ReverseVideoInvertsTheChosenColours) {
    settings.fgcolor = RGB(0, 0, 255);
    settings.bgcolor = RGB(255, 255, 0);
    // The two colours are each other's inverse: 255 minus each part of (255, 255, 0) is (0, 0,
    // 255). The blank reverse cell therefore shows exactly the text colour.
    PutText(FirstLiveLine, 5, " ", AttrReverse);
    Repaint();
    EXPECT_TRUE(CellAll(5, 0, RGB(0, 0, 255)));  // yellow inverted is blue
    // The next cell keeps the background, so the inversion ends at the cell's edge.
    EXPECT_TRUE(CellAll(6, 0, RGB(255, 255, 0)));
}

// The paint draws bold cells as the strings of one PolyTextOut and reverse
// runs (and blocks of them, row below row) as one rectangle each; the window
// must show what the three passes show when every bold cell is its own TextOut
// and every reverse cell its own InvertRect, each rasterised before the next,
// so nothing is joined.
TEST_F(TerminalWindow, AttributeRunsLookAsTheirCellsDrawnOneByOne) {
    const char* text = "W_@#%&MQ|ijl!yAVXY(){}[] the quick brown fox jumps over the lazy dog 0123456789.,";
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c) {
            // In row 0, columns 0 to 6 are bold and 12 to 16 reverse, repeating every 23 columns.
            // Each row down shifts the pattern 3 columns to the left, so row 1 has its first full
            // reverse run at columns 9 to 13 and the runs of neighbouring rows do not line up into
            // a block.
            const int phase = (c + 3 * r) % 23;
            BYTE attribute = phase < 7 ? AttrBold : phase >= 12 && phase < 17 ? AttrReverse : AttrNormal;
            // Clears the pattern's reverse cells from rows 5 to 10, leaving columns 30 to 39 as a
            // block over rows 5 to 9. Row 10 runs to column 40, so it has the same left edge but
            // not the same width.
            if (r >= 5 && r <= 10 && attribute == AttrReverse) attribute = AttrNormal;
            if (r >= 5 && r <= 10 && c >= 30 && c < (r == 10 ? 41 : 40))  // the rows' only reverse cells:
                attribute = AttrReverse;                                  // a block, its last row a cell wider
            // Moves the text one place per row, so that different glyphs meet each attribute and
            // each neighbour.
            const char cell[2] = {text[(c + r) % 80], 0};
            PutText(FirstLiveLine + r, c, cell, attribute);
        }
    Repaint();

    const int cw = terminalFonts.cellWidth, ch = terminalFonts.cellHeight;
    Surface* reference = CreateSurface(ScreenColumns * cw, ScreenRows * ch);
    HDC dc = CreateSurfaceDC(reference, nullptr);
    SetTextColor(dc, settings.fgcolor);
    SetBkColor(dc, settings.bgcolor);
    auto line = [](int r) { return reinterpret_cast<const char*>(RowChars(r)); };
    SelectObject(dc, terminalFonts.normalFont);
    // The first pass draws whole rows in the normal font, bold and reverse cells included. The
    // order matters: bold goes over this text, and inversion comes last because it works on the
    // pixels already there.
    for (int r = 0; r < ScreenRows; ++r) TextOut(dc, 0, r * ch, line(r), ScreenColumns);
    SelectObject(dc, terminalFonts.boldFont);
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            if (RowAttrs(r)[c] == AttrBold) {
                TextOut(dc, c * cw, r * ch, line(r) + c, 1);
                // The value read is dropped; the read is there to have the cell rasterised before
                // the next one is drawn.
                ReadSurfacePixel(reference, 0, 0);
            }
    for (int r = 0; r < ScreenRows; ++r)
        for (int c = 0; c < ScreenColumns; ++c)
            if (RowAttrs(r)[c] == AttrReverse) {
                const RECT cell{c * cw, r * ch, (c + 1) * cw, (r + 1) * ch};
                InvertRect(dc, &cell);
                ReadSurfacePixel(reference, 0, 0);
            }
    // Counts over all 640 by 384 pixels and checks the sum once, so a mismatch gives one failure
    // and not thousands.
    int differing = 0;
    for (int y = 0; y < ScreenRows * ch; ++y)
        for (int x = 0; x < ScreenColumns * cw; ++x) differing += headless::ReadPixel(hwnd, x, y) != ReadSurfacePixel(reference, x, y);
    EXPECT_EQ(differing, 0);
    // The device context draws on the surface, so it is released before the surface is destroyed.
    ReleaseSurfaceDC(dc);
    DestroySurface(reference);
}

// One row of the scroll table: the view starts at from, the code is sent repeat times, and the
// view must end at expected. The position matters to the thumb codes; the other rows pass 0.
struct ScrollCase {
    const char* label;
    int from;
    WORD code;
    int position;
    int repeat;
    int expected;
};

TEST_F(TerminalWindow, ScrollBarMovesTheViewWithinItsLimits) {
    // A page up moves 23 lines, one less than the window shows. From 10 that would lead to -13, so
    // the view is held at 1.
    const ScrollCase cases[] = {
        {"thirty lines up from the live view", 275, SB_LINEUP, 0, 30, 245},
        {"a page up near the top stops at 1", 10, SB_PAGEUP, 0, 1, 1},
        {"a line up at 1 stays", 1, SB_LINEUP, 0, 1, 1},
        {"a page down near the bottom stops at 275", 270, SB_PAGEDOWN, 0, 1, 275},
        {"a line down", 100, SB_LINEDOWN, 0, 1, 101},
        {"the box released at 100", 275, SB_THUMBPOSITION, 100, 1, 100},
        {"dragging changes nothing", 275, SB_THUMBTRACK, 100, 1, 275},
        {"SB_TOP changes nothing", 50, SB_TOP, 0, 1, 50},
        {"SB_ENDSCROLL changes nothing", 50, SB_ENDSCROLL, 0, 1, 50},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.label);
        // Sets the view without moving the scroll bar. After a code that does nothing, the bar can
        // still show an earlier case's position, which is why those codes are left out of the bar
        // check below.
        display.viewTop = c.from;
        for (int i = 0; i < c.repeat; ++i) headless::Scroll(hwnd, c.code, c.position);
        headless::Pump();
        EXPECT_EQ(display.viewTop, c.expected);
        if (c.code != SB_THUMBTRACK && c.code != SB_TOP && c.code != SB_ENDSCROLL) {
            EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), c.expected);
        }
    }
}

TEST_F(TerminalWindow, ViewAtLineOneHundredPaintsLinesOneHundredOnward) {
    // Line 100 + r carries an H in column r: each row shows which line it painted.
    for (int r = 0; r < ScreenRows; ++r) PutText(100 + r, r, "H");
    headless::Scroll(hwnd, SB_THUMBPOSITION, 100);
    UpdateWindow(hwnd);
    for (int r = 0; r < ScreenRows; ++r) {
        EXPECT_GT(InkIn(r, r, RGB(255, 255, 255)), 0) << "row " << r;
        EXPECT_EQ(InkIn(r + 1, r, RGB(255, 255, 255)), 0) << "row " << r;
    }
}

TEST_F(TerminalWindow, CaretFollowsTheCursorWhileActive) {
    terminal.column = 10;
    terminal.row = 5;
    // Writing the cursor fields moves no caret. Leaving the window and coming back makes it place
    // the caret afresh: column 10 times 8 and row 5 times 16 both give 80.
    headless::Deactivate();
    headless::Activate(hwnd);
    headless::CaretState caret = headless::Caret();
    EXPECT_TRUE(caret.visible);
    EXPECT_EQ(caret.pos.x, 80);
    EXPECT_EQ(caret.pos.y, 80);
    EXPECT_EQ(caret.size.cx, 2);
    EXPECT_EQ(caret.size.cy, 16);
    headless::Deactivate();
    EXPECT_FALSE(headless::Caret().visible);
    EXPECT_EQ(display.hasCaret, 0);
    terminal.column = 3;  // a move made meanwhile shows at the next activation
    headless::Activate(hwnd);
    EXPECT_EQ(headless::Caret().pos.x, 24);
}

TEST_F(TerminalWindow, AKeyReturnsTheViewToTheLiveScreen) {
    headless::Scroll(hwnd, SB_PAGEUP);
    headless::Pump();
    // Makes sure the view has left the live screen, since otherwise the key would have nothing to
    // bring back.
    ASSERT_EQ(display.viewTop, 275 - 23);
    headless::Activate(hwnd);
    headless::PressKey('A');
    headless::Pump();
    EXPECT_EQ(display.viewTop, 275);
    EXPECT_EQ(GetScrollPos(hwnd, SB_VERT), 275);
}

TEST_F(TerminalWindow, ShowCodesAndWrapToggleWithTheirMarks) {
    HMENU menu = GetMenu(hwnd);
    // Sent twice, so that both directions of the toggle are seen, each with the flag and the menu
    // mark in step.
    SendMessage(hwnd, WM_COMMAND, CmdShowCodes, 0);
    EXPECT_EQ(receiveFilter.ShowCodes, 1);
    EXPECT_EQ(GetMenuState(menu, CmdShowCodes, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    SendMessage(hwnd, WM_COMMAND, CmdShowCodes, 0);
    EXPECT_EQ(receiveFilter.ShowCodes, 0);
    EXPECT_EQ(GetMenuState(menu, CmdShowCodes, MF_BYCOMMAND) & MF_CHECKED, 0u);

    const std::string before = ReadFile(SettingsPath(home));
    SendMessage(hwnd, WM_COMMAND, CmdWrap, 0);
    EXPECT_NE(settings.wrap, 0);
    EXPECT_EQ(GetMenuState(menu, CmdWrap, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
    EXPECT_EQ(ReadFile(SettingsPath(home)), before);  // the menu changes memory only
}

TEST_F(TerminalWindow, WrapMarkFollowsTheSettingAtActivation) {
    // Written directly, so no command updates the mark; the activation has to read the setting and
    // set it.
    settings.wrap = 2;  // any value other than 0 is on
    headless::Deactivate();
    headless::Activate(hwnd);
    EXPECT_EQ(GetMenuState(GetMenu(hwnd), CmdWrap, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
}

TEST_F(TerminalWindow, RightButtonMenuHasTheHostsOnTop) {
    // Hosts 1 and 3 are set and 2 is left out, to show that an empty entry keeps its place: host n
    // has the command 9100 + n, so gamma stays at 9103.
    WritePrivateProfileString("hosts", "host1", "alpha", "telnet.ini");
    WritePrivateProfileString("hosts", "host3", "gamma", "telnet.ini");
    std::vector<std::string> items;
    std::vector<std::string> hosts;
    headless::SetPopupMenuHandler([&](HMENU menu, POINT) -> UINT {
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            char text[64] = {};
            // Looked up by position, because separators and the item that opens a submenu have no
            // command of their own to go by.
            GetMenuString(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
            items.push_back((GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_SEPARATOR) ? "-" : text);
        }
        // Null if the first item opens no submenu; the loop is then skipped and the comparison of
        // hosts fails instead.
        HMENU connect = GetSubMenu(menu, 0);
        for (int i = 0; connect && i < GetMenuItemCount(connect); ++i) {
            char text[64] = {};
            GetMenuString(connect, UINT(i), text, sizeof text, MF_BYPOSITION);
            hosts.push_back(std::to_string(GetMenuItemID(connect, i)) + ":" + text);
        }
        // Zero is no command, so the menu ends without a choice.
        return 0;
    });
    SendMessage(hwnd, WM_RBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(items, (std::vector<std::string>{"Connect to", "-", "Copy", "Paste", "-", "Properties", "-", "Exit"}));
    EXPECT_EQ(hosts, (std::vector<std::string>{"9101:alpha", "9102:", "9103:gamma", "9104:", "9105:", "9106:",
                                               "9107:", "9108:", "9109:", "9110:"}));
}

TEST_F(TerminalWindow, PropertiesOpensTheSetupDialogAndAboutShowsTheVersion) {
    std::vector<std::string> opened;
    std::string version;
    // The handler closes each dialog itself, Setup with Cancel and About with OK, so that the
    // SendMessage that opened it can return.
    headless::SetDialogHandler([&](const char* name, HWND dialog) {
        opened.push_back(name);
        if (std::string(name) == "ABOUT") {
            char text[32] = {};
            GetDlgItemText(dialog, IdVersion, text, sizeof text);
            version = text;
            SendMessage(dialog, WM_COMMAND, IDCANCEL, 0);  // Escape leaves it open
            EXPECT_TRUE(IsWindow(dialog));
            headless::ClickButton(dialog, IdOk);
        } else if (std::string(name) == "SETUP") {
            headless::ClickButton(dialog, IdCancel);
        }
    });
    SendMessage(hwnd, WM_COMMAND, CmdSetupDialog, 0);
    SendMessage(hwnd, WM_COMMAND, CmdAbout, 0);
    EXPECT_EQ(opened, (std::vector<std::string>{"SETUP", "ABOUT"}));
    EXPECT_EQ(version, "0.9.0.2");
}

TEST_F(TerminalWindow, SplashClosesAtTheFourthTick) {
    ASSERT_NE(mainWindowState.splashWindow, nullptr);
    HWND splash = mainWindowState.splashWindow;
    // Time moves one second at a time with a Pump in between, because timer messages that pile up
    // in the queue are merged into one and would count as a single tick.
    for (int tick = 1; tick <= 3; ++tick) {
        headless::AdvanceClock(1000);
        headless::Pump();
    }
    EXPECT_TRUE(IsWindow(splash));
    headless::AdvanceClock(1000);
    headless::Pump();
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_EQ(mainWindowState.splashWindow, nullptr);
}

TEST_F(TerminalWindow, ClosingTheWindowTakesTheSplashAndPostsTheQuit) {
    // The handle is kept from before the close, so that the splash can still be asked about once
    // the window is gone.
    HWND splash = mainWindowState.splashWindow;
    headless::Close(hwnd);
    headless::Pump();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindow(splash));
    EXPECT_TRUE(headless::QuitPending());
    // Closing also gives up the fonts and clears their handle.
    EXPECT_EQ(terminalFonts.normalFont, nullptr);
}

TEST_F(TerminalWindow, HelpCommandsOpenTheHelpText) {
    SendMessage(hwnd, WM_COMMAND, CmdHelpIndex, 0);
    SendMessage(hwnd, WM_COMMAND, CmdUsingHelp, 0);
    const auto& requests = headless::HelpRequests();
    // Stops the test here if a request is absent, before the entries are indexed.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].file, "orvand.hlp");
    EXPECT_EQ(requests[0].command, HELP_INDEX);
    EXPECT_EQ(requests[1].command, HELP_HELPONHELP);
}

TEST_F(TerminalWindow, RightButtonOnTheFrameOffersTheHostList) {
    WritePrivateProfileString("hosts", "host1", "alpha", "telnet.ini");
    // The handler refers to this variable, so changing it later changes the button pressed at the
    // next opening.
    int answer = IdCancel;
    headless::SetDialogHandler([&](const char* name, HWND dialog) {
        if (std::string(name) != "LISTHOSTS") return;
        headless::SelectItem(dialog, IdHostList, 0);
        headless::ClickButton(dialog, answer);
    });
    headless::NonClientRightClick(hwnd);
    headless::Pump();
    EXPECT_TRUE(headless::Launches().empty());  // Cancel changes nothing
    answer = IdOk;
    headless::NonClientRightClick(hwnd);
    headless::Pump();
    // Exactly one launch after both rounds: OK started it and Cancel added none. The last argument
    // is the host picked from the list.
    ASSERT_EQ(headless::Launches().size(), 1u);
    EXPECT_EQ(headless::Launches()[0].back(), "alpha");
}

// Starts the window with the maximise option on. The extra line has to be set before the base
// SetUp, which writes the settings file and creates the window from it.
class MaximisedTerminalWindow : public TerminalWindow {
protected:
    void SetUp() override {
        extraSettings = "MaximizeOnStart=1\n";
        TerminalWindow::SetUp();
    }
};

TEST_F(MaximisedTerminalWindow, StaysMaximisedAfterStartUpShowsIt) {
    // The window counts as maximised although its client area stays at 80 by 24 cells.
    EXPECT_TRUE(IsZoomed(hwnd));
    RECT client;
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 80 * 8);
    EXPECT_EQ(client.bottom, 24 * 16);
}

}  // namespace
