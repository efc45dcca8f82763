// The desktop backend means what the original window system means: regression
// tests of the real program on a desktop of its own, each for a behaviour that
// the desktop once turned into something else (keys, focus, list selection,
// the message box at the end of a cancelled start-up, the splash's place).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include "tests/gui/desktop.h"
#include "tests/gui/fixture.h"

namespace {

using namespace gui;

constexpr uint32_t Yellow = 0xFFFF00;  // the blank cells' colour: nothing else on the desktop shows it
const std::string YellowBackground = "bgcolor=255,255,0\n";

// The terminal's client area on the screen: the bounding box of its blank cells.
std::optional<Rect> ClientArea(const std::string& window) {
    std::optional<Rect> found;
    WaitFor(
        [&] {
            const auto rect = WindowRect(window);
            const auto shot = Screenshot();
            if (!rect || !shot) return false;
            const Region blank = ColourRegion(*shot, *rect, Yellow);
            if (blank.box.width < 80 * CellWidth || blank.box.height < 24 * CellHeight) return false;
            found = blank.box;
            return true;
        },
        StepTimeout, 200);
    return found;
}

// A listening socket that accepts nothing. With its one place in the queue taken
// (`full`), a connect to it waits until it gives up.
class QuietListener {
public:
    explicit QuietListener(bool full) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(listener_, 0) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        if (!full) return;
        filler_ = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0) port_ = 0;
    }
    ~QuietListener() {
        for (int fd : {filler_, listener_})
            if (fd >= 0) close(fd);
    }
    std::string port() const { return std::to_string(port_); }
    // Whether a connection waits to be accepted.
    bool Connected() const {
        pollfd p{listener_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

std::string ClipboardText() { return RunTool({"xclip", "-o", "-selection", "clipboard"}).out; }

// Drags with the left button over cells, from the first cell to the last (inclusive), in client coordinates.
bool SelectCells(const Rect& client, int firstColumn, int firstRow, int lastColumn, int lastRow) {
    auto x = [&](int column, int dx) { return std::to_string(client.x + column * CellWidth + dx); };
    auto y = [&](int row, int dy) { return std::to_string(client.y + row * CellHeight + dy); };
    return Xdotool({"mousemove", x(firstColumn, 1), y(firstRow, 1), "mousedown", "1", "mousemove", x(lastColumn, CellWidth - 1),
                    y(lastRow, 4), "mouseup", "1"});
}

// Forty numbered lines: with the banner lines above them, live row 0 shows "L18"
// and six lines back it shows "L12".
std::string NumberedLines() {
    std::string text;
    for (int n = 1; n <= 40; ++n) text += "L" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "\r\n";
    return text;
}

TEST_F(Gui, AltAndTheAltCommandsLeaveTheScrolledBackViewWhereItIs) {
    WriteSettings(YellowBackground);
    auto [host, log] = NewHost([](ServerSession& s, HostLog& log) {
        s.Send(NumberedLines());
        log.ready.Set();
        s.ReadUntilClosed(60000);
        log.Record(s);
        log.done.Set();
    });
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->ready.Wait(StartTimeout));
    ASSERT_TRUE(Activate(window));
    const auto client = ClientArea(window);
    ASSERT_TRUE(client.has_value()) << "no client area of blank yellow cells";

    // Two notches of the wheel: six lines back.
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(client->x + 300), std::to_string(client->y + 200), "click",
                         "--repeat", "2", "--delay", "50", "4"}));
    ASSERT_TRUE(Xdotool({"key", "alt"}));  // Alt alone is a system key: the view stays
    ASSERT_TRUE(SelectCells(*client, 0, 0, 4, 0));
    ASSERT_TRUE(Xdotool({"key", "alt+c"}));
    EXPECT_TRUE(WaitFor([] { return ClipboardText() == "L12  \r\n"; }, StepTimeout))
        << "Alt+C copied \"" << Printable(ClipboardText()) << "\" instead of the line shown";

    // Paste types the clipboard to the host and leaves the view alone: a second
    // copy still takes the line shown.
    ASSERT_TRUE(Xdotool({"key", "alt+v"}));
    ASSERT_TRUE(SelectCells(*client, 0, 0, 2, 0));
    ASSERT_TRUE(Xdotool({"key", "alt+c"}));
    EXPECT_TRUE(WaitFor([] { return ClipboardText() == "L12\r\n"; }, StepTimeout))
        << "after Alt+V, Alt+C copied \"" << Printable(ClipboardText()) << "\"";
    ASSERT_TRUE(Xdotool({"key", "alt+x"}));
    ASSERT_TRUE(log->done.Wait(StepTimeout));
    EXPECT_EQ(Printable(log->Received()), Printable("L12  \r\n"));
}

// The right button on the menu bar opens the host list, whose list starts with
// nothing selected: OK then starts an instance without a host, which asks for one.
TEST_F(Gui, HostListOkWithNothingChosenStartsAnInstanceThatAsksForAHost) {
    QuietListener listed(false);
    auto [host, log] = NewHost([](ServerSession& s, HostLog&) { s.ReadUntilClosed(60000); });
    WriteSettings("[hosts]\nhost1=127.0.0.1 " + listed.port() + "\n");
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    ASSERT_TRUE(Activate(window));
    const auto rect = WindowRect(window);
    ASSERT_TRUE(rect.has_value());
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(rect->x + 500), std::to_string(rect->y + 5), "click", "3"}));
    const std::string list = WaitForWindow("Connect", StepTimeout);
    ASSERT_FALSE(list.empty()) << "no host list after a right click on the menu bar";
    ASSERT_TRUE(Activate(list));
    ASSERT_TRUE(Xdotool({"key", "Return"}));

    std::string asking;
    EXPECT_TRUE(WaitFor(
        [&] {
            for (const std::string& w : FindWindows("Connect"))
                if (w != list) asking = w;
            return !asking.empty() || listed.Connected();
        },
        StartTimeout))
        << "no new instance appeared";
    EXPECT_FALSE(asking.empty()) << "the new instance asked for no host";
    EXPECT_FALSE(listed.Connected()) << "the new instance connected to host1, which nobody chose";
}

// Alt+T shows the "Printing" window; typing goes on in the terminal window.
TEST_F(Gui, PrintCaptureLeavesTheKeyboardWithTheTerminal) {
    WriteSettings();
    auto [host, log] = NewHost([](ServerSession& s, HostLog& log) {
        if (s.Expect("abc", StartTimeout)) log.done.Set();
        log.Record(s);
        s.ReadUntilClosed(60000);
    });
    StartProgram({"127.0.0.1", host.portText()});
    const std::string window = WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(log->connected.Wait(StartTimeout));
    ASSERT_TRUE(Activate(window));
    ASSERT_TRUE(Xdotool({"key", "alt+t"}));
    ASSERT_FALSE(WaitForWindow("Printing", StepTimeout).empty()) << "Alt+T showed no Printing window";
    EXPECT_TRUE(WaitFor([&] { return RunTool({"xdotool", "getactivewindow"}).out == window + "\n"; }, StepTimeout))
        << "the terminal window is not the active window";
    ASSERT_TRUE(Xdotool({"type", "abc"}));
    EXPECT_TRUE(log->done.Wait(StepTimeout)) << "the host got \"" << Printable(log->Received()) << "\"";
}

TEST_F(Gui, ClosingTheWindowWhileConnectWaitsShowsCannotOpenTheConnection) {
    WriteSettings();
    QuietListener silent(true);
    Process& program = StartProgram({"127.0.0.1", silent.port()});
    const std::string window = WaitForWindow("Session", StartTimeout);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(Activate(window));
    ASSERT_TRUE(Xdotool({"key", "alt+F4"}));  // the window manager's close
    const std::string box = WaitForWindow("Error", StepTimeout);
    EXPECT_FALSE(box.empty()) << "no \"Cannot open the connection\" box; the program "
                              << (program.Wait(0) ? "ended with " + std::to_string(*program.Wait(0)) : "runs on");
    if (!box.empty()) {
        ASSERT_TRUE(Activate(box));
        ASSERT_TRUE(Xdotool({"key", "Return"}));
    }
    const std::optional<int> exitCode = program.Wait(StepTimeout);
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 4);
}

// The splash dialog procedure centres the splash on the screen: half of what is
// left of the screen's width and height on either side of its outer rectangle.
// A panel at the top of the screen (a window with a strut) makes the work area
// smaller; the screen stays the screen.
TEST_F(Gui, SplashIsCentredOnTheScreen) {
    WriteSettings();
    Process panel;
    ASSERT_TRUE(panel.Start({"xmessage", "-name", "orvandale-test-panel", "-geometry", "+0+0", "panel"}));
    std::string panelWindow;
    ASSERT_TRUE(WaitFor(
        [&] {
            panelWindow = RunTool({"xdotool", "search", "--classname", "orvandale-test-panel"}).out;
            return !panelWindow.empty();
        },
        StartTimeout));
    panelWindow.resize(panelWindow.find('\n'));
    ASSERT_EQ(RunTool({"xprop", "-id", panelWindow, "-f", "_NET_WM_STRUT", "32c", "-set", "_NET_WM_STRUT", "0,0,60,0"})
                  .exitCode,
              0);
    ASSERT_TRUE(WaitFor([] { return RunTool({"xprop", "-root", "_NET_WORKAREA"}).out.find("= 0, 60,") != std::string::npos; },
                        StepTimeout))
        << "the panel made no work area: " << RunTool({"xprop", "-root", "_NET_WORKAREA"}).out;

    auto [host, log] = NewHost([](ServerSession& s, HostLog&) { s.ReadUntilClosed(60000); });
    StartProgram({"127.0.0.1", host.portText()});
    std::optional<Rect> splash;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const std::string& w : ProgramWindows())
                if (WindowProperty(w, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_SPLASH") != std::string::npos)
                    splash = WindowRect(w);
            return splash.has_value();
        },
        StartTimeout))
        << "no splash window";
    const auto screen = RunTool({"xdotool", "getdisplaygeometry"}).out;
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(screen.c_str(), "%d %d", &width, &height), 2) << screen;
    EXPECT_EQ(splash->x, (width - splash->width) / 2) << "splash " << splash->width << "x" << splash->height;
    EXPECT_EQ(splash->y, (height - splash->height) / 2) << "splash " << splash->width << "x" << splash->height;
}

}  // namespace
