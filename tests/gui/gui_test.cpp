// The real program on a desktop of its own (Xvfb with openbox), driven by
// xdotool as a user would drive it, against loopback Telnet hosts; checked
// through what the hosts receive, the windows that appear and screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "net/transport.h"
#include "platform/headless.h"
#include "platform/kernel.h"
#include "platform/resource.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "terminal/screen.h"
#include "tests/gui/desktop.h"
#include "tests/gui/fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/process.h"
#include "tests/support/program_state.h"

namespace {

using namespace gui;

constexpr int ClientWidth = ScreenColumns * CellWidth;
constexpr int ClientHeight = ScreenRows * CellHeight;

// The client area as the headless backend paints it when `bytes` arrive at a
// terminal window set up from the telnet.ini that the program reads; the
// caret's rectangle (drawn only on the desktop) in `caret`.
gui::Image HeadlessClientArea(const std::string& bytes, gui::Rect* caret) {
    std::snprintf(transport.settingsFile, sizeof transport.settingsFile, "telnet.ini");
    gui::Image image;
    if (InitScreen("telnet.ini", CreateModuleInstance(&orvandaleResources), nullptr) != 1) return image;
    headless::Pump();
    FilterReceived(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    UpdateWindow(app.mainWindow);
    image.width = ScreenColumns * terminalFonts.cellWidth;
    image.height = ScreenRows * terminalFonts.cellHeight;
    image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const COLORREF c = headless::ReadPixel(app.mainWindow, x, y);
            image.Set(x, y, uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c));
        }
    *caret = {terminal.column * terminalFonts.cellWidth, terminal.row * terminalFonts.cellHeight, 2,
              terminalFonts.cellHeight};
    return image;
}

bool Inside(const gui::Rect& r, int x, int y) {
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

int ChannelDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift : {0, 8, 16})
        largest = std::max(largest, std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)));
    return largest;
}

// The best placement of `expected` in `shot` with its top-left corner in
// `area`: the pixels (outside `skip`) whose channels differ by more than
// `tolerance`, at the placement with the fewest of them.
struct Placement {
    int x = 0;
    int y = 0;
    long differing = -1;
};

Placement BestPlacement(const gui::Image& shot, const gui::Image& expected, const gui::Rect& area,
                        const gui::Rect& skip, int tolerance) {
    Placement best;
    for (int oy = area.y; oy < area.y + area.height; ++oy)
        for (int ox = area.x; ox < area.x + area.width; ++ox) {
            if (ox < 0 || oy < 0 || ox + expected.width > shot.width || oy + expected.height > shot.height) continue;
            long differing = 0;
            for (int y = 0; y < expected.height && (best.differing < 0 || differing < best.differing); ++y)
                for (int x = 0; x < expected.width; ++x)
                    if (!Inside(skip, x, y) &&
                        ChannelDifference(shot.At(ox + x, oy + y), expected.At(x, y)) > tolerance)
                        ++differing;
            if (best.differing < 0 || differing < best.differing) best = {ox, oy, differing};
        }
    return best;
}

gui::Image Crop(const gui::Image& image, const gui::Rect& r) {
    gui::Image part;
    part.width = r.width;
    part.height = r.height;
    part.rgb.resize(size_t(r.width) * size_t(r.height) * 3);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            part.Set(x, y, (r.x + x < image.width && r.y + y < image.height) ? image.At(r.x + x, r.y + y) : 0);
    return part;
}

TEST_F(Gui, TypedKeysReachTheHostAsTheKeyTablesSay) {
    WriteSettings();
    auto [host, log] = NewHost([](ServerSession& s, HostLog& log) {
        // Letters as typed, CR for Return, the normal-mode sequence for Up.
        bool ok = s.Expect("abcXYZ\r\x1b[A", StartTimeout);
        log.Record(s);
        if (ok) {
            // Application cursor keys, then a request whose answer shows that the mode has been taken.
            s.Send("\x1b[?1h" + IacDoTerminalType);
            ok = s.Expect(IacWillTerminalType, StepTimeout);
            log.Record(s);
        }
        if (ok) {
            log.ready.Set();
            ok = s.Expect("z", StartTimeout);  // the end marker
            log.Record(s);
        }
        if (ok) log.done.Set();
        s.ReadUntilClosed(60000);
    });
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = gui::WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty()) << "no window titled 127.0.0.1";
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    ASSERT_TRUE(gui::Activate(window));

    ASSERT_TRUE(gui::Xdotool({"type", "abcXYZ"}));
    ASSERT_TRUE(gui::Xdotool({"key", "Return", "Up"}));
    ASSERT_TRUE(log->ready.Wait(StartTimeout)) << "the host got " << Printable(log->Received());
    ASSERT_TRUE(gui::Xdotool({"key", "Up", "z"}));
    ASSERT_TRUE(log->done.Wait(StartTimeout)) << "the host got " << Printable(log->Received());
    EXPECT_EQ(Printable(log->Received()), Printable("abcXYZ\r\x1b[A" + IacWillTerminalType + "\x1bOA" + "z"));
}

// A screen of text with bold, reverse and line-drawing characters; the cursor is
// left in the middle of the screen.
const std::string TestScreen =
    "\x1b[H\x1b[2J"
    "Plain text, \x1b[1mbold text\x1b[0m and \x1b[7mreverse text\x1b[0m.\r\n"
    "\x0elqqqqqqqqqqqqqqqqqqwqqqqqqqqk\x0f\r\n"
    "\x0ex\x0f Box with lines     \x0ex\x0f \x1b[1;7mBOTH!\x1b[0m     \x0ex\x0f\r\n"
    "\x0etqqqqqqqqqqqqqqqqqqnqqqqqqqqu\x0f\r\n"
    "\x1b(0x\x1b(B G0 line drawing  \x1b(0x\x1b(B \x1b[7m  inv  \x1b[0m  \x1b(0x\x1b(B\r\n"
    "\x0emqqqqqqqqqqqqqqqqqqvqqqqqqqqj\x0f\r\n"
    "\x1b[10;30H\x1b[1mBold in the middle\x1b[0m"
    "\x1b[18;5H\x1b[7m Reverse row with spaces and Symbols: !@#$%^&*()_+{}|:\"<>?~ \x1b[0m"
    "\x1b[24;1H0123456789 The bottom row, as far as column 80 ................................X"
    "\x1b[13;41H";

TEST_F(Gui, TextFromTheHostLooksAsTheHeadlessRenderingOfTheSameBytes) {
    WriteSettings();
    gui::Rect caret;
    const gui::Image expected = HeadlessClientArea(TestScreen, &caret);
    ASSERT_EQ(expected.width, ClientWidth);
    ASSERT_EQ(expected.height, ClientHeight);

    auto [host, log] = ScreenHost(TestScreen);
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = gui::WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->connected.Wait(StartTimeout));

    // Exact: both paint with the same cairo and FreeType code, so every channel of
    // every pixel outside the caret matches.
    constexpr int Tolerance = 0;
    constexpr long AllowedDiffering = 0;
    gui::Image shot;
    Placement best;
    const bool matched = gui::WaitFor(
        [&] {
            const auto rect = gui::WindowRect(window);
            const auto taken = gui::Screenshot();
            if (!rect || !taken) return false;
            shot = *taken;
            best = BestPlacement(shot, expected, ClientCornerSearch(*rect), caret, Tolerance);
            return best.differing >= 0 && best.differing <= AllowedDiffering;
        },
        StepTimeout, 200);
    const std::string shotPath = SaveArtifact(shot, "screen");
    SaveArtifact(expected, "headless");
    EXPECT_TRUE(matched) << best.differing << " pixels differ at the best placement (" << best.x << "," << best.y
                         << "); screenshot " << shotPath;
    if (best.differing >= 0) SaveArtifact(Crop(shot, {best.x, best.y, expected.width, expected.height}), "client");
}

TEST_F(Gui, AltXEndsTheProgramWithExitCodeZero) {
    WriteSettings();
    auto [host, log] = NewHost([](ServerSession& s, HostLog& log) {
        s.Send("ready\r\n");
        s.ReadUntilClosed(60000);
        log.closedByClient = gui::PeerClosed(s.fd());
        log.done.Set();
    });
    gui::Process& program = StartProgram({"127.0.0.1", host.portText()});
    const std::string window = gui::WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    ASSERT_TRUE(gui::Activate(window));
    ASSERT_TRUE(gui::Xdotool({"key", "alt+x"}));
    const std::optional<int> exitCode = program.Wait(StepTimeout);
    ASSERT_TRUE(exitCode.has_value()) << "still running after Alt+X";
    EXPECT_EQ(*exitCode, 0);
    ASSERT_TRUE(log->done.Wait(StepTimeout));
    EXPECT_TRUE(log->closedByClient);
}

TEST_F(Gui, RightClickMenuStartsAnInstanceForTheFirstRememberedHost) {
    auto [first, firstLog] = NewHost([](ServerSession& s, HostLog&) { s.ReadUntilClosed(60000); });
    auto [second, secondLog] = NewHost([](ServerSession& s, HostLog&) {
        s.Send("second\r\n");
        s.ReadUntilClosed(60000);
    });
    // A host text with a blank: the new instance takes it as a host and a port.
    WriteSettings("[hosts]\nhost1=127.0.0.1 " + second.portText() + "\n");
    gui::Process& program = StartProgram({"127.0.0.1", first.portText()});
    const std::string window = gui::WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(firstLog->connected.Wait(StartTimeout));
    ASSERT_TRUE(gui::Activate(window));
    const auto rect = gui::WindowRect(window);
    ASSERT_TRUE(rect.has_value());

    // A point well inside the client area: below the menu bar, left of the scroll bar.
    const int x = rect->x + 200, y = rect->y + 200;
    ASSERT_TRUE(gui::Xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)}));
    ASSERT_TRUE(gui::Xdotool({"click", "3"}));
    std::vector<std::string> menus;
    ASSERT_TRUE(gui::WaitFor([&] { return !(menus = gui::PopupMenus()).empty(); }, StepTimeout))
        << "no popup menu after a right click";
    const auto menuRect = gui::WindowRect(menus.front());
    ASSERT_TRUE(menuRect.has_value());
    EXPECT_NEAR(menuRect->x, x, 2) << "the menu opens with its top-left corner at the click point";
    EXPECT_NEAR(menuRect->y, y, 2);

    // The first item opens a submenu (Down selects it, Right opens it), whose
    // first item is host1.
    ASSERT_TRUE(gui::Xdotool({"key", "Down", "Right"}));
    ASSERT_TRUE(gui::WaitFor([&] { return gui::PopupMenus().size() == 2; }, StepTimeout))
        << "the first item of the menu opened no submenu";
    if (const auto shot = gui::Screenshot())
        SaveArtifact(Crop(*shot, {rect->x, rect->y, rect->width + 200, rect->height}), "menu");
    ASSERT_TRUE(gui::Xdotool({"key", "Return"}));

    ASSERT_TRUE(secondLog->connected.Wait(StartTimeout)) << "no instance connected to the host of host1";
    EXPECT_TRUE(gui::WaitFor([] { return gui::FindWindows("127.0.0.1").size() == 2; }, StartTimeout))
        << "the new instance shows no window of its own";
    EXPECT_FALSE(program.Wait(0).has_value()) << "the first instance ended";
}

TEST_F(Gui, ConnectDialogTakesATypedHostAndPort) {
    WriteSettings();
    auto [host, log] = NewHost([](ServerSession& s, HostLog&) { s.ReadUntilClosed(60000); });
    StartProgram({});
    const std::string dialog = gui::WaitForWindow("Connect", StartTimeout);
    ASSERT_FALSE(dialog.empty()) << "no Connect dialog";
    ASSERT_TRUE(gui::Activate(dialog));
    // The host box has the focus; Tab moves to the port box and selects its "23".
    ASSERT_TRUE(gui::Xdotool({"type", "127.0.0.1"}));
    ASSERT_TRUE(gui::Xdotool({"key", "Tab"}));
    ASSERT_TRUE(gui::Xdotool({"type", host.portText()}));
    ASSERT_TRUE(gui::Xdotool({"key", "Return"}));

    EXPECT_TRUE(log->connected.Wait(StartTimeout)) << "the program did not connect to the typed host and port";
    EXPECT_FALSE(gui::WaitForWindow("127.0.0.1", StartTimeout).empty()) << "no terminal window titled with the host";
    EXPECT_TRUE(gui::WaitFor([] { return gui::FindWindows("Connect").empty(); }, StepTimeout));
    char host1[100] = {};
    GetPrivateProfileString("hosts", "host1", "", host1, sizeof host1, "telnet.ini");
    EXPECT_STREQ(host1, "127.0.0.1");
}

// Blank cells in a colour that nothing else on the desktop shows, so the client
// area can be measured in a screenshot.
constexpr uint32_t BlankColour = 0xFFFF00;
const std::string BlankScreen = "\x1b[H\x1b[2J\x1b[13;41H";  // the cursor in the middle
constexpr int LargestScrollBar = 40;  // pixels right of the client area that a scroll bar may take

TEST_F(Gui, WindowGrowsNoLargerThanEightyByTwentyFourCells) {
    WriteSettings("bgcolor=255,255,0\n");
    auto [host, log] = ScreenHost(BlankScreen);
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = gui::WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->connected.Wait(StartTimeout));

    // The client area as the screenshot shows it: 80 by 24 blank cells that fill
    // the window's content below the menu bar and left of the scroll bar.
    std::string problem;
    auto clientAreaIsEightyByTwentyFour = [&] {
        const auto rect = gui::WindowRect(window);
        const auto shot = gui::Screenshot();
        if (!rect || !shot) return false;
        const Region blank = ColourRegion(*shot, *rect, BlankColour);
        const gui::Rect& b = blank.box;
        std::ostringstream seen;
        seen << "window " << rect->width << "x" << rect->height << " at " << rect->x << "," << rect->y
             << "; blank cells " << b.width << "x" << b.height << " at " << b.x << "," << b.y << " (" << blank.count
             << " pixels)";
        problem = seen.str();
        const long caretPixels = 2 * CellHeight;
        return b.width == ClientWidth && b.height == ClientHeight && b.x == rect->x &&
               b.y + b.height == rect->y + rect->height &&
               rect->x + rect->width - (b.x + b.width) <= LargestScrollBar &&
               blank.count >= long(ClientWidth) * ClientHeight - caretPixels;
    };
    ASSERT_TRUE(gui::WaitFor(clientAreaIsEightyByTwentyFour, StepTimeout, 200)) << problem;
    const auto full = gui::WindowSize(window);
    ASSERT_TRUE(full.has_value());

    // Smaller sizes are granted, so the requests reach the window.
    ASSERT_TRUE(gui::Xdotool({"windowsize", window, "400", "300"}));
    ASSERT_TRUE(gui::WaitFor(
        [&] {
            const auto size = gui::WindowSize(window);
            return size && size->width == 400 && size->height == 300;
        },
        StepTimeout));

    ASSERT_TRUE(gui::Xdotool({"windowsize", window, "3000", "3000"}));
    std::optional<gui::Rect> size;
    EXPECT_TRUE(gui::WaitFor(
        [&] {
            size = gui::WindowSize(window);
            return size && size->width != 400 && size->height != 300;
        },
        StepTimeout));
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, full->width);
    EXPECT_EQ(size->height, full->height);
    EXPECT_TRUE(gui::WaitFor(clientAreaIsEightyByTwentyFour, StepTimeout, 200)) << "after 3000x3000: " << problem;
    if (const auto shot = gui::Screenshot()) SaveArtifact(*shot, "after-windowsize");

    // Maximised by a double click on the title bar, as a user would.
    const auto rect = gui::WindowRect(window);
    const auto frameTop = gui::FrameTop(window);
    ASSERT_TRUE(rect && frameTop);
    ASSERT_TRUE(gui::Xdotool(
        {"mousemove", "--sync", std::to_string(rect->x + rect->width / 2), std::to_string(rect->y - *frameTop / 2)}));
    ASSERT_TRUE(gui::Xdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    EXPECT_TRUE(gui::WaitFor(
        [&] {
            const std::string state = gui::WindowProperty(window, "_NET_WM_STATE");
            return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
                   state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
        },
        StepTimeout))
        << "the window manager did not maximise the window";
    EXPECT_TRUE(gui::WaitFor(clientAreaIsEightyByTwentyFour, StepTimeout, 200)) << "maximised: " << problem;
    size = gui::WindowSize(window);
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, full->width);
    EXPECT_EQ(size->height, full->height);
    if (const auto shot = gui::Screenshot()) SaveArtifact(*shot, "maximised");
}

// Without a window manager nothing frames the window and its content is all
// there is: still 80 by 24 cells, with the scroll bar beside them.
TEST_F(Gui, WindowShowsEightyByTwentyFourCellsWithoutAWindowManager) {
    desktop.Stop();
    std::string why;
    ASSERT_TRUE(desktop.Start(&why, false)) << why;
    WriteSettings("bgcolor=255,255,0\n");
    auto [host, log] = ScreenHost(BlankScreen);
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = gui::WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    std::string problem;
    EXPECT_TRUE(gui::WaitFor(
        [&] {
            const auto rect = gui::WindowRect(window);
            const auto shot = gui::Screenshot();
            if (!rect || !shot) return false;
            const Region blank = ColourRegion(*shot, *rect, BlankColour);
            std::ostringstream seen;
            seen << "window " << rect->width << "x" << rect->height << "; blank cells " << blank.box.width << "x"
                 << blank.box.height << " at " << blank.box.x - rect->x << "," << blank.box.y - rect->y;
            problem = seen.str();
            return blank.box.width == ClientWidth && blank.box.height == ClientHeight && blank.box.x == rect->x &&
                   blank.box.y + blank.box.height == rect->y + rect->height &&
                   rect->width - ClientWidth <= LargestScrollBar;
        },
        StepTimeout, 200))
        << problem;
}

}  // namespace
