// The real entry point on the headless backend against a loopback Telnet host.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/kernel.h"
#include "platform/winsock.h"
#include "resources/ids.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "terminal/display.h"
#include "tests/support/loopback_server.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"
#include "tests/support/tcp_listener.h"

namespace {

using Boxes = std::vector<headless::MessageBoxRecord>;

// Values are taken as ints so that protocol bytes above 0x7F can stand in a braced list without
// narrowing casts. They are appended one by one, so a zero is kept: Bytes({0x18, 0x00}) has size
// 2, where a string literal read as a C string would end at the zero.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += char(v);
    return s;
}

// Telnet framing: IAC SB, option 0x18 (terminal type), 0x00 for IS, the name, then IAC SE. That
// makes 4 + 5 + 2 = 11 bytes, compared whole by the tests that ask for the type.
const std::string TerminalTypeReply = Bytes({0xFF, 0xFA, 0x18, 0x00, 'v', 't', '1', '0', '0', 0xFF, 0xF0});

class Session : public ::testing::Test {
protected:
    // The path is kept because a test that needs its own telnet.ini has to write it after this
    // reset and before the program starts.
    void SetUp() override { home = ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
    std::string home;
};

// The host waits for each reply before its next request, so the replies arrive in a fixed order.
// The greeting goes out only after the last reply, and the host's return then closes the
// connection.
TEST_F(Session, ShowsBannersNegotiatesAndEndsWhenTheHostCloses) {
    LoopbackServer server;
    server.Run([](ServerSession& s) {
        s.Send(Bytes({0xFF, 0xFD, 0x18}));  // DO TERMINAL-TYPE
        s.Expect(Bytes({0xFF, 0xFB, 0x18}));
        s.Send(Bytes({0xFF, 0xFB, 0x26}));  // WILL 38
        s.Expect(Bytes({0xFF, 0xFE, 0x26}));
        s.Send(Bytes({0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0}));  // SB TERMINAL-TYPE SEND
        s.Expect(TerminalTypeReply);
        s.Send("hello from the host\r\n");
    });
    // Filled while the message box is up, during the run, so it has to be armed before
    // RunOrvandale and outlive it.
    Snapshot seen;
    SnapshotAtBox("Connection closed", &seen);

    EXPECT_EQ(RunOrvandale({"localhost:" + server.portText()}), 0);

    const std::string sent = server.Join();
    // Compares everything the program sent, not just the awaited parts, so an extra or repeated
    // answer fails here. Option 0x18 is accepted with WILL (0xFB), while the offered 0x26 is
    // refused with DONT (0xFE).
    EXPECT_EQ(sent, Bytes({0xFF, 0xFB, 0x18}) + Bytes({0xFF, 0xFE, 0x26}) + TerminalTypeReply);
    ASSERT_EQ(seen.rows.size(), 24u);
    EXPECT_EQ(seen.rows[0], "Orvandale v0.9.0.2");
    EXPECT_EQ(seen.rows[1], "Windows Socket Transport");
    EXPECT_FALSE(seen.rows[2].empty());  // the stack's description
    EXPECT_EQ(seen.rows[3], "Trying 127.0.0.1");
    EXPECT_EQ(seen.rows[4], "hello from the host");
    EXPECT_EQ(seen.title, "localhost");  // the host text as entered, without the port

    const Boxes& boxes = headless::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Connection closed");
    EXPECT_EQ(boxes[0].caption, "Orvandale");
    EXPECT_EQ(boxes[0].style, 0u);
    // This box belongs to the terminal window, unlike the start-up failure boxes, which have no
    // owner.
    EXPECT_NE(boxes[0].owner, nullptr);
}

TEST_F(Session, AutoExitEndsWithoutTheMessage) {
    WriteFile(SettingsPath(home), "[Settings]\nAutoExit=1\n");
    LoopbackServer server;
    server.Run([](ServerSession& s) { s.Send("bye\r\n"); });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    server.Join();
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(Session, HostsLastWordsReachTheScreenBeforeTheMessage) {
    LoopbackServer server;
    // 3000 filler bytes and 12 more make 3012. At no more than 100 bytes a read that takes at
    // least 31 reads, so the host can be gone while much of its text is still unread.
    std::string last(3000, 'x');
    last += "\r\nlast words";
    server.Run([&](ServerSession& s) { s.Send(last); });  // sent, then closed at once
    Snapshot seen;
    SnapshotAtBox("Connection closed", &seen);
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    server.Join();
    ASSERT_FALSE(seen.rows.empty());
    // Searched for in all rows, because its row depends on how the filler wraps and scrolls.
    EXPECT_NE(std::find(seen.rows.begin(), seen.rows.end(), "last words"), seen.rows.end());
}

// Reads take at most 100 bytes, and the terminal-type request is recognised only
// inside one read: a request that straddles byte 100 gets no reply.
TEST_F(Session, ReadsComeInChunksOfAtMostOneHundredBytes) {
    const std::string request = Bytes({0xFF, 0xFA, 0x18, 0x01, 0xFF, 0xF0});
    LoopbackServer server;
    server.Run([&](ServerSession& s) {
        // 94 + 6 = 100, so the request just fits. Waiting for the reply also shows that these
        // bytes were consumed, which lets the next block start on a fresh read.
        s.Send(std::string(94, 'a') + request);  // ends at byte 100: one read holds it
        s.Expect(TerminalTypeReply);
        // 97 + 3 = 100: the first read ends with FF FA 18 and the next begins with 01 FF F0.
        s.Send(std::string(97, 'b') + request);  // split after byte 100, the option byte
        // Its answer shows that the program has read past the split request, so a missing second
        // terminal-type reply means it was ignored, not merely late.
        s.Send(Bytes({0xFF, 0xFD, 0x18}));       // a marker
        s.Expect(Bytes({0xFF, 0xFB, 0x18}));
    });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    EXPECT_EQ(server.Join(), TerminalTypeReply + Bytes({0xFF, 0xFB, 0x18}));
}

TEST_F(Session, TypedKeysReachTheHostAndTheViewReturns) {
    LoopbackServer server;
    server.Run([](ServerSession& s) {
        s.Send("login: ");
        s.Expect(std::string("ls\r") + "\x1b[A");
        // The word follows the mode switch in the stream, so once "ready" is on the screen the new
        // mode is in force and the next Up key must send ESC O A instead of ESC [ A.
        s.Send("\x1b[?1h ready");  // application cursor keys
        s.Expect("\x1bOA");
    });
    int viewTopAfterKey = 0;
    ProgramDriver driver;
    driver.When([] { return ScreenShows("login:"); },
                [&] {
                    // Pages back first, so that the typing has a view to return.
                    headless::Scroll(app.mainWindow, SB_PAGEUP);
                    headless::TypeText("ls\r");
                    headless::PressKey(VK_UP);
                })
        .When([] { return ScreenShows("ready"); },
              [&] {
                  // Read before the second Up key, so the value is owed to what happened earlier
                  // and not to that key.
                  viewTopAfterKey = display.viewTop;
                  headless::PressKey(VK_UP);
              });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    server.Join();
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(viewTopAfterKey, LiveViewTop);
}

// A dead key's accent reaches the host as typed; a composed letter above 128
// is dropped as a key's would be.
TEST_F(Session, CommittedTextReachesTheHostAsTypedCharacters) {
    LoopbackServer server;
    server.Run([](ServerSession& s) {
        s.Send("login: ");
        // The last character committed; once it is in, everything before it has arrived and the
        // whole can be compared.
        s.Expect("x");
    });
    ProgramDriver driver;
    driver.When([] { return ScreenShows("login:"); }, [] { headless::CommitText("^`'\"~\xEA\xB4\x80x"); });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    // Of the bytes 0xEA, 0xB4 and 0x80 only the last arrives: 0x80 is exactly 128, and the limit
    // drops values above it.
    EXPECT_EQ(server.Join(), "^`'\"~\x80x");
    EXPECT_TRUE(driver.Finished());
}

TEST_F(Session, AltXEndsTheProgramAndClosesTheConnection) {
    LoopbackServer server;
    bool hostSawTheEnd = false;
    server.Run([&](ServerSession& s) {
        s.Send("ready");
        s.ReadUntilClosed(10000);
        hostSawTheEnd = true;
    });
    ProgramDriver driver;
    driver.When([] { return ScreenShows("ready"); }, [] { headless::PressKey('X', headless::Alt); });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    server.Join();
    EXPECT_TRUE(hostSawTheEnd);
    // Leaving by the user's own key shows no "Connection closed" box, which appears when the host
    // ends the session.
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

// A host that sends without pause still lets keys through: Alt+X ends the
// program in the middle of the flood.
TEST_F(Session, AltXEndsTheProgramDuringAFlood) {
    LoopbackServer server;
    std::atomic<bool> clientGone = false;
    server.Run([&](ServerSession& s) {
        std::string lines;
        for (int i = 0; i < 200; ++i) lines += "flood line " + std::to_string(i) + " of a host that never stops\r\n";
        // Bounds the flood: if the program never leaves, the host stops by itself, clientGone
        // stays false and the test fails instead of running on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline)
            if (!s.Send(lines)) {
                // A failed send is how the host learns that the program has gone.
                clientGone = true;
                return;
            }
    });
    ProgramDriver driver;
    driver.When([] { return ScreenShows("flood line"); }, [] { headless::PressKey('X', headless::Alt); });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    server.Join();
    EXPECT_TRUE(clientGone);  // the program left while the host was still sending
}

TEST_F(Session, ConnectDialogTakesTheTypedHostAndPort) {
    LoopbackServer server;
    server.Run([](ServerSession& s) { s.Send("connected\r\n"); });
    headless::SetDialogHandler([&](const char* name, HWND dialog) {
        if (std::string(name) != "CONNECT") return;
        headless::EditControlText(dialog, IdHostCombo, "127.0.0.1");
        headless::EditControlText(dialog, IdPortEdit, server.portText().c_str());
        headless::ClickButton(dialog, IdOk);
    });
    Snapshot seen;
    SnapshotAtBox("Connection closed", &seen);
    // Without arguments the program asks for the host through the CONNECT dialog, which the
    // handler above answers.
    EXPECT_EQ(RunOrvandale({}), 0);
    server.Join();
    EXPECT_NE(std::find(seen.rows.begin(), seen.rows.end(), "connected"), seen.rows.end());
    char host1[100];
    // The dialog's host is remembered as host1, without the port. The empty default makes a
    // missing key fail the comparison.
    GetPrivateProfileString("hosts", "host1", "", host1, sizeof host1, "telnet.ini");
    EXPECT_STREQ(host1, "127.0.0.1");
}

struct StartFailure {
    const char* label;
    std::vector<std::string> arguments;
    int exitCode;
    // Both the number of boxes and their order are checked; a failed lookup shows its own message
    // before the general one.
    std::vector<std::pair<std::string, UINT>> boxes;  // text and style, in order
};

TEST_F(Session, StartFailuresEndWithTheirExitCodeAndMessages) {
    const std::string closedPort = std::to_string(UnusedPort());
    const StartFailure cases[] = {
        {"unresolvable host", {"no-such-host.invalid"}, 4,
         {{"gethostbyname: Unknown hostname", MB_ICONEXCLAMATION}, {"Cannot open the connection", MB_ICONHAND}}},
        {"refused port", {"127.0.0.1", closedPort}, 4, {{"Cannot open the connection", MB_ICONHAND}}},
        {"only colons", {":::"}, 3, {{"Commandline error", MB_ICONHAND}}},
        {"argument longer than 99 characters", {std::string(120, 'h')}, 3, {{"Commandline error", MB_ICONHAND}}},
    };
    for (const StartFailure& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case runs the program again in the same process, so the boxes recorded for the case
        // before must be gone before they are counted.
        ResetProgramState();
        Snapshot seen;
        SnapshotAtBox("Cannot open the connection", &seen);
        EXPECT_EQ(RunOrvandale(c.arguments), c.exitCode);
        const Boxes& boxes = headless::MessageBoxes();
        ASSERT_EQ(boxes.size(), c.boxes.size());
        for (size_t i = 0; i < boxes.size(); ++i) {
            EXPECT_EQ(boxes[i].text, c.boxes[i].first);
            EXPECT_EQ(boxes[i].style, c.boxes[i].second);
            EXPECT_EQ(boxes[i].owner, nullptr);
        }
        // Only the refused port is checked for this row. The cases with exit code 3 never show the
        // awaited box, so their snapshot stays empty.
        if (c.exitCode == 4 && c.arguments[0] == "127.0.0.1") {
            ASSERT_GE(seen.rows.size(), 4u);
            EXPECT_EQ(seen.rows[3], "Trying 127.0.0.1");
        }
    }
}

// The window closed while connect waits: the wait is cancelled, and start-up
// still says why it ends before it ends with exit code 4.
TEST_F(Session, ClosingTheWindowWhileConnectWaitsEndsAfterCannotOpenTheConnection) {
    TcpListener silent = ListenOnLoopback(0);
    // With the listener's queue full, a further connect stays pending instead of completing.
    // Without that there would be no wait to cancel, hence the assertion.
    ASSERT_TRUE(FillBacklog(silent));
    ProgramDriver driver;
    // WSAIsBlocking is true while a blocking Winsock call is in progress, so the window is closed
    // in the middle of the wait and not before it.
    driver.When([] { return WSAIsBlocking() != FALSE; }, [] { headless::Close(app.mainWindow); });
    std::vector<std::string> answered;
    headless::SetMessageBoxHandler([&](const headless::MessageBoxRecord& box) {
        answered.push_back(box.caption + ": " + box.text);
        return IDOK;
    });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", std::to_string(silent.port)}), 4);
    EXPECT_TRUE(driver.Finished());
    // The exact list also rules out a second box, such as one about the cancelled call.
    EXPECT_EQ(answered, std::vector<std::string>{"Error: Cannot open the connection"});
    CloseListener(silent);
}

TEST_F(Session, CancelledConnectDialogEndsQuietlyWithExitCodeThree) {
    headless::SetDialogHandler([](const char* name, HWND dialog) {
        if (std::string(name) == "CONNECT") headless::ClickButton(dialog, IdCancel);
    });
    // The same exit code as a command line error, but with no box, since the user chose to leave.
    EXPECT_EQ(RunOrvandale({}), 3);
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

}  // namespace
