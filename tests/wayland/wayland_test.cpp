// The real program on Wayland: weston headless for what the screen shows, and
// weston nested in the test's X server for what the user does (xdotool aimed
// at weston's window), against loopback Telnet hosts; checked through weston's
// screenshots, wl-clipboard and what the hosts receive.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gui/desktop.h"
#include "tests/gui/fixture.h"
#include "tests/support/process.h"
#include "tests/wayland/compositor.h"

namespace {

using namespace gui;

constexpr int ClientWidth = 80 * CellWidth;
constexpr int ClientHeight = 24 * CellHeight;
// Blank cells in yellow; the bottom-right cell in reverse video (yellow
// inverted: blue), so the screenshot shows where the 80 by 24 cells end.
constexpr uint32_t Yellow = 0xFFFF00;
constexpr uint32_t Blue = 0x0000FF;
const std::string YellowCells = "bgcolor=255,255,0\n";
const std::string MarkedScreen = "\x1b[H\x1b[2J\x1b[24;80H\x1b[7m \x1b[0m\x1b[12;40H";
// Above the client area: the menu bar, and above it GTK's title bar, whose
// middle is about this far above the cells.
constexpr int TitleBarAboveCells = 45;

// The cells as a screenshot shows them: the yellow area (the blank cells, and
// around them the fill of a window larger than its cells) and whether the
// bottom-right cell is where the 80th column of the 24th row ends.
struct Cells {
    Region yellow;
    bool cornerShown = false;
    std::string Describe() const {
        std::ostringstream text;
        text << "yellow " << yellow.box.width << "x" << yellow.box.height << " at " << yellow.box.x << ","
             << yellow.box.y << " (" << yellow.count << " pixels); bottom-right cell "
             << (cornerShown ? "shown" : "not shown");
        return text.str();
    }
    bool ExactlyEightyByTwentyFour() const {
        const long caretPixels = 2 * CellHeight, corner = CellWidth * CellHeight;
        return cornerShown && yellow.box.width == ClientWidth && yellow.box.height == ClientHeight &&
               yellow.count >= long(ClientWidth) * ClientHeight - corner - caretPixels;
    }
    bool InsideLargerWindow() const {
        return cornerShown && yellow.box.width > ClientWidth && yellow.box.height > ClientHeight;
    }
};

Cells FindCells(const Image& shot) {
    Cells cells;
    cells.yellow = ColourRegion(shot, {0, 0, shot.width, shot.height}, Yellow);
    const Rect corner{cells.yellow.box.x + ClientWidth - CellWidth, cells.yellow.box.y + ClientHeight - CellHeight,
                      CellWidth, CellHeight};
    cells.cornerShown = cells.yellow.count > 0 && ColourRegion(shot, corner, Blue).count == CellWidth * CellHeight;
    return cells;
}

class Wayland : public Gui {
protected:
    void TearDown() override {
        Gui::TearDown();
        compositor.Stop();
    }
    // Weston of this kind; the test is skipped without its tools.
    bool StartCompositor(wayland::Backend backend) {
        const std::string missing = wayland::Compositor::MissingTools();
        if (!missing.empty()) {
            skipWhy = "not installed: " + missing;
            return false;
        }
        std::string why;
        EXPECT_TRUE(compositor.Start(backend, &why)) << why;
        return why.empty();
    }
    // The program on the compositor, with no X display to fall back to.
    Process& StartOnWayland(const std::vector<std::string>& arguments) {
        return StartProgram(arguments, {"-u", "DISPLAY"});
    }
    // Waits until a screenshot shows the cells as `wanted` says; the last look in `cells`.
    bool WaitForCells(bool (Cells::*wanted)() const, Cells* cells, const std::string& artifact) {
        Image shot;
        const bool seen = WaitFor(
            [&] {
                const auto taken = compositor.Screenshot();
                if (!taken) return false;
                shot = *taken;
                *cells = FindCells(shot);
                return ((*cells).*wanted)();
            },
            StepTimeout, 200);
        if (shot.width) SaveArtifact(shot, artifact);
        return seen;
    }
    // Nested only: xdotool at a point of weston's output.
    bool Click(int x, int y, const std::vector<std::string>& click = {"click", "1"}) {
        const auto output = compositor.OutputOnX();
        if (!output) return false;
        // Weston places its pointer right only once the pointer has come into its
        // window from outside: from just below it.
        Xdotool({"mousemove", "--sync", std::to_string(output->x + 10), std::to_string(output->y + output->height + 5)});
        // Then to the point by way of a point beside it, as a hand moves.
        Xdotool({"mousemove", "--sync", std::to_string(output->x + x + 3), std::to_string(output->y + y + 2)});
        if (!Xdotool({"mousemove", "--sync", std::to_string(output->x + x), std::to_string(output->y + y)})) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<std::string> arguments = click;
        return arguments.empty() || Xdotool(arguments);
    }
    bool DoubleClickTitleBar(const Cells& cells) {
        // Well after the last click, so GTK counts no click of an earlier double click.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return Click(cells.yellow.box.x + 200, cells.yellow.box.y - TitleBarAboveCells,
                     {"click", "--repeat", "2", "--delay", "80", "1"});
    }

    wayland::Compositor compositor;
    std::string skipWhy;
};

#define START_COMPOSITOR(backend)                         \
    do {                                                  \
        if (!StartCompositor(backend)) {                  \
            if (!skipWhy.empty()) GTEST_SKIP() << skipWhy; \
            return;                                       \
        }                                                 \
    } while (0)

// Headless weston: the window shows exactly 80 by 24 cells with GTK's
// client-side decorations around them, and a window maximised at start keeps
// all of them, at its top-left corner.
TEST_F(Wayland, WindowShowsEightyByTwentyFourCellsAndMaximisedAtStartKeepsThem) {
    START_COMPOSITOR(wayland::Backend::Headless);
    struct Case {
        const char* label;
        std::string settings;
        bool (Cells::*wanted)() const;
    };
    const Case cases[] = {
        {"normal", YellowCells, &Cells::ExactlyEightyByTwentyFour},
        {"MaximizeOnStart", YellowCells + "MaximizeOnStart=1\n", &Cells::InsideLargerWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteSettings(c.settings);
        auto [host, log] = ScreenHost(MarkedScreen);
        Process& program = StartOnWayland({"127.0.0.1", host.portText()});
        ASSERT_TRUE(log->connected.Wait(StartTimeout));
        Cells cells;
        EXPECT_TRUE(WaitForCells(c.wanted, &cells, c.label)) << cells.Describe();
        EXPECT_FALSE(program.Wait(0).has_value()) << "the program ended";
        program.Kill();
    }
}

// Nested weston: a double click on the title bar maximises the window and
// another restores it; the program lives on and shows every cell in both; a
// drag on the window's corner does not make it larger.
TEST_F(Wayland, MaximiseAndRestoreFromTheTitleBarKeepTheProgramAndItsCells) {
    START_COMPOSITOR(wayland::Backend::NestedInX);
    WriteSettings(YellowCells);
    auto [host, log] = ScreenHost(MarkedScreen, 120000);
    Process& program = StartOnWayland({"127.0.0.1", host.portText()});
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    Cells cells;
    ASSERT_TRUE(WaitForCells(&Cells::ExactlyEightyByTwentyFour, &cells, "normal")) << cells.Describe();

    ASSERT_TRUE(DoubleClickTitleBar(cells));
    EXPECT_TRUE(WaitForCells(&Cells::InsideLargerWindow, &cells, "maximised")) << cells.Describe();
    ASSERT_FALSE(program.Wait(0).has_value()) << "maximising ended the program";

    ASSERT_TRUE(DoubleClickTitleBar(cells));
    EXPECT_TRUE(WaitForCells(&Cells::ExactlyEightyByTwentyFour, &cells, "restored")) << cells.Describe();
    EXPECT_FALSE(program.Wait(0).has_value()) << "restoring ended the program";

    // The window's bottom-left corner (GTK's resize border, just outside it)
    // dragged outwards: the window does not grow past its 80 by 24 cells.
    const auto output = compositor.OutputOnX();
    ASSERT_TRUE(output.has_value());
    const int cornerX = cells.yellow.box.x - 4, cornerY = cells.yellow.box.y + ClientHeight + 4;
    ASSERT_TRUE(Click(cornerX, cornerY, {"mousedown", "1"}));
    for (int step = 1; step <= 8; ++step)
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(output->x + cornerX - 10 * step),
                             std::to_string(output->y + cornerY + 20 * step)}));
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    EXPECT_TRUE(WaitForCells(&Cells::ExactlyEightyByTwentyFour, &cells, "dragged")) << cells.Describe();
}

// Nested weston: keys typed as soon as the window shows reach the host; cells
// dragged over and copied come out of the desktop's clipboard (wl-paste), and
// what another program put there (wl-copy) is pasted to the host.
TEST_F(Wayland, KeysReachTheHostAndCopyAndPasteGoThroughTheDesktopClipboard) {
    START_COMPOSITOR(wayland::Backend::NestedInX);
    WriteSettings(YellowCells);
    auto [host, log] = NewHost([](ServerSession& s, HostLog& log) {
        s.Send("\x1b[H\x1b[2Jcopy-me\x1b[12;40H");
        bool ok = s.Expect("abc\r", 4 * StartTimeout);
        log.Record(s);
        if (ok) log.ready.Set();
        ok = ok && s.Expect("from-wl-copy", 4 * StartTimeout);
        log.Record(s);
        if (ok) log.done.Set();
        s.ReadUntilClosed(4 * StartTimeout);
    });
    StartOnWayland({"127.0.0.1", host.portText()});
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    Cells cells;
    ASSERT_TRUE(WaitForCells(&Cells::ExactlyEightyByTwentyFour, &cells, "shown") || cells.yellow.count > 0)
        << cells.Describe();
    const int left = cells.yellow.box.x, top = cells.yellow.box.y;

    // Typed at once, while the splash shows over the window: the splash takes no keys.
    ASSERT_TRUE(Xdotool({"type", "abc"}));
    ASSERT_TRUE(Xdotool({"key", "Return"}));
    ASSERT_TRUE(log->ready.Wait(StartTimeout)) << "the host got " << Printable(log->Received());

    // "copy-me": columns 0 to 6 of row 0, dragged over in steps as a hand does
    // (GTK takes a press and a release with no motion between as a click).
    const auto output = compositor.OutputOnX();
    ASSERT_TRUE(output.has_value());
    ASSERT_TRUE(Click(left + 2, top + 8, {"mousedown", "1"}));
    for (int column = 1; column <= 7; ++column)  // the cell let go in is not taken
        ASSERT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(output->x + left + column * CellWidth + 3),
                             std::to_string(output->y + top + 8)}));
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    ASSERT_TRUE(Xdotool({"key", "alt+c"}));
    std::string pasted;
    EXPECT_TRUE(WaitFor([&] { return (pasted = RunTool({"wl-paste", "-n"}, 5000).out).find("copy-me") == 0; },
                        StepTimeout, 200))
        << "wl-paste gave \"" << Printable(pasted) << "\"";

    ASSERT_EQ(RunTool({"sh", "-c", "printf from-wl-copy | wl-copy >/dev/null 2>&1"}).exitCode, 0);
    ASSERT_TRUE(Click(left + 300, top + 300));
    ASSERT_TRUE(Xdotool({"key", "alt+v"}));
    EXPECT_TRUE(log->done.Wait(StartTimeout)) << "the host got " << Printable(log->Received());
}

// Nested weston: Alt+S opens Setup (its preview shows a row of inverted text,
// blue on the cells' yellow) and Return closes it; then the host closes the connection,
// the Connection closed box takes Return, and the program ends with code 0.
TEST_F(Wayland, SetupOpensAndClosesAndTheHostClosingEndsTheProgramWithZero) {
    START_COMPOSITOR(wayland::Backend::NestedInX);
    WriteSettings(YellowCells);
    auto [host, log] = NewHost([](ServerSession& s, HostLog& log) {
        s.Send(MarkedScreen);
        log.ready.Wait(4 * StartTimeout);
        s.Close();
    });
    Process& program = StartOnWayland({"127.0.0.1", host.portText()});
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    Cells cells;
    ASSERT_TRUE(WaitForCells(&Cells::ExactlyEightyByTwentyFour, &cells, "shown")) << cells.Describe();
    ASSERT_TRUE(Click(cells.yellow.box.x + 300, cells.yellow.box.y + 300));
    ASSERT_TRUE(Xdotool({"key", "alt+s"}));
    // The terminal shows blue only in its bottom-right cell and the caret.
    const long terminalBlue = 2 * CellWidth * CellHeight;
    auto setupShown = [&] {
        const auto shot = compositor.Screenshot();
        if (!shot) return false;
        return ColourRegion(*shot, {0, 0, shot->width, shot->height}, Blue).count > terminalBlue + 500;
    };
    EXPECT_TRUE(WaitFor(setupShown, StepTimeout, 200)) << "no Setup preview appeared";
    if (const auto shot = compositor.Screenshot()) SaveArtifact(*shot, "setup");
    ASSERT_TRUE(Xdotool({"key", "Return"}));
    EXPECT_TRUE(WaitFor([&] { return !setupShown(); }, StepTimeout, 200)) << "Setup stayed open";

    log->ready.Set();  // the host closes
    if (const auto shot = compositor.Screenshot()) SaveArtifact(*shot, "closing");
    std::optional<int> code;
    EXPECT_TRUE(WaitFor(
        [&] {
            Xdotool({"key", "Return"});  // the Connection closed box, once it is there
            return (code = program.Wait(500)).has_value();
        },
        StartTimeout, 500))
        << "the program did not end after the host closed";
    EXPECT_EQ(code.value_or(-1), 0);
}

}  // namespace
