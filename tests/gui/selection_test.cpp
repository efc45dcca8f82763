// The X primary selection on the desktop: a drag in the window offers its cells
// to other programs, and the middle button types what another program selected;
// checked with xclip and what the host receives.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/gui/desktop.h"
#include "tests/gui/fixture.h"

namespace {

using namespace gui;

constexpr int ClientHeight = 24 * CellHeight;

// The client area's top-left corner on the screen: it fills the window's content
// below the menu bar, from its left edge.
std::optional<Rect> ClientArea(const std::string& window) {
    const auto content = WindowRect(window);
    if (!content) return std::nullopt;
    return Rect{content->x, content->y + content->height - ClientHeight, content->width, ClientHeight};
}

bool MoveTo(const Rect& client, int x, int y) {
    return Xdotool({"mousemove", "--sync", std::to_string(client.x + x), std::to_string(client.y + y)});
}

std::string PrimarySelection() { return RunTool({"xclip", "-o", "-selection", "primary"}).out; }

TEST_F(Gui, DraggedCellsBecomeThePrimarySelectionAndTheMiddleButtonTypesIt) {
    if (!OnPath("xclip")) GTEST_SKIP() << "not installed: xclip";
    WriteSettings();
    // Latin-1 é arrives as UTF-8 from the selection and, above 128, is not sent.
    const std::string offered = "ls -l caf\xc3\xa9\r";
    auto [host, log] = NewHost([](ServerSession& s, HostLog& log) {
        std::string screen = "\x1b[H\x1b[2J";
        for (int r = 0; r < 8; ++r) screen += "row " + std::to_string(r) + ": abcdefghijklmnopqrstuvwxyz\r\n";
        s.Send(screen);
        const bool pasted = s.Expect("ls -l caf\r", 4 * StartTimeout);
        log.Record(s);
        if (pasted) log.done.Set();
        s.ReadUntilClosed(4 * StartTimeout);
    });
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty()) << "no window titled 127.0.0.1";
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    ASSERT_TRUE(Activate(window));
    const auto client = ClientArea(window);
    ASSERT_TRUE(client.has_value());

    // From (17,50) to (83,81) in cells of 8 by 16: columns 2 to 9 of rows 3 to 5.
    ASSERT_TRUE(MoveTo(*client, 17, 50));
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    ASSERT_TRUE(MoveTo(*client, 50, 70));
    ASSERT_TRUE(MoveTo(*client, 83, 81));
    ASSERT_TRUE(Xdotool({"mouseup", "1"}));
    const std::string cells = "w 3: abc\r\nw 4: abc\r\nw 5: abc\r\n";  // as Copy would put them on the clipboard
    std::string seen;
    EXPECT_TRUE(WaitFor([&] { return (seen = PrimarySelection()) == cells; }, StepTimeout))
        << "xclip -o -selection primary gave \"" << Printable(seen) << "\"";
    if (const auto shot = Screenshot()) SaveArtifact(*shot, "selected");

    // Another program selects text; a middle click in the window types it to the host.
    ASSERT_EQ(RunTool({"sh", "-c", "printf '%s' \"$0\" | xclip -i -selection primary >/dev/null 2>&1", offered}).exitCode,
              0);
    ASSERT_TRUE(WaitFor([&] { return PrimarySelection() == offered; }, StepTimeout));
    ASSERT_TRUE(MoveTo(*client, 300, 300));
    ASSERT_TRUE(Xdotool({"click", "2"}));
    EXPECT_TRUE(log->done.Wait(StartTimeout)) << "the host got " << Printable(log->Received());
    EXPECT_EQ(Printable(log->Received()), Printable("ls -l caf\r"));
}

}  // namespace
