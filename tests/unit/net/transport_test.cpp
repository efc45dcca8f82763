// The program's WinSock connection: start-up and banner, opening the connection
// to a loopback listener, the read loop and the end of the session.
#include <string>
#include <vector>

#include "net/transport.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "terminal/screen.h"
#include "tests/support/socket_pair.h"
#include "tests/support/tcp_listener.h"
#include "tests/support/terminal_fixture.h"
#include "tests/unit/net/net_fixture.h"

namespace {

// A terminal with WinSock started and a terminal window that hands socket
// notifications to HandleSocketEvent, as the real one does.
class TransportTest : public TerminalTest {
protected:
    // The base SetUp resets the layers, so the start-up and the window have to come after it. The
    // connection already has a connected socket at this point, one end of the fixture's pair, and
    // a test that wants another one replaces it.
    void SetUp() override {
        TerminalTest::SetUp();  // the headless layer reset, the socket layer with it
        noticeWindow = {};
        noticeWindow.handOn = true;
        transport = {};
        ASSERT_EQ(StartTransport("telnet.ini"), 1);
        app.mainWindow = MakeNoticeWindow();
        ASSERT_NE(app.mainWindow, nullptr);
        SetWindowText(app.mainWindow, "Session");
        // The read loop goes on until nothing is waiting. On a blocking socket its last recv would
        // wait for more data and not fail with WSAEWOULDBLOCK.
        unsigned long nonBlocking = 1;
        ASSERT_EQ(ioctlsocket(connection.socket, FIONBIO, &nonBlocking), 0);
    }
    // Undoes SetUp from the inside out: the sockets go before the window they notify, and the base
    // comes last. The handle is cleared so that nothing later meets a window that is gone.
    void TearDown() override {
        headless::ResetNet();
        DestroyWindow(app.mainWindow);
        app.mainWindow = nullptr;
        noticeWindow = {};
        TerminalTest::TearDown();
    }

    static std::string Title() {
        char title[100] = {};
        GetWindowText(app.mainWindow, title, sizeof title);
        return title;
    }
};

// Row 0 has the fixed heading and row 1 the description taken from the start-up record. The cursor
// at the start of row 2 shows that both lines were ended.
TEST_F(TransportTest, BannerShowsTheStackDescriptionOnItsOwnLine) {
    EXPECT_STREQ(transport.settingsFile, "telnet.ini");
    ShowTransportBanner();
    EXPECT_EQ(RowText(0), Padded("Windows Socket Transport"));
    EXPECT_EQ(RowText(1), Padded(transport.startup.szDescription));
    EXPECT_EQ(Cursor(), (CursorAt{2, 0}));

    // A description longer than the banner buffer is cut, and its line still ends.
    Reset();
    std::string(250, 'd').copy(transport.startup.szDescription, 250);
    ShowTransportBanner();
    // The row shows 80 of the 250 characters. The cursor is again at the start of row 2, so the
    // cut text did not run on into a further row.
    EXPECT_EQ(RowText(1), Padded(std::string(80, 'd')));
    EXPECT_EQ(Cursor(), (CursorAt{2, 0}));
}

TEST_F(TransportTest, OpenConnection) {
    enum PortKind { Listening, Closed };
    struct Case {
        const char* label;
        const char* host;
        PortKind port;
        int result;
        const char* screen;  // row 0 afterwards
        const char* box;     // the "Socket Error" box, or none
    };
    const Case cases[] = {
        {"dotted address", "127.0.0.1", Listening, 1, "Trying 127.0.0.1", nullptr},
        {"host name", "localhost", Listening, 1, "Trying 127.0.0.1", nullptr},
        {"refused", "127.0.0.1", Closed, 0, "Trying 127.0.0.1", nullptr},
        {"unknown host", "no-such-host.invalid", Listening, 0, "", "gethostbyname: Unknown hostname"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        SetWindowText(app.mainWindow, "Session");
        // The list may still hold boxes of earlier rows, so those of this row are counted from
        // here.
        const size_t boxesBefore = headless::MessageBoxes().size();
        TcpListener listener = ListenOnLoopback();
        std::snprintf(connection.host, sizeof connection.host, "%s", c.host);
        // The listener exists in each row, but a Closed row is pointed at a port where nobody
        // listens.
        connection.port = c.port == Listening ? listener.port : UnusedPort();

        EXPECT_EQ(OpenConnection(), c.result);
        EXPECT_EQ(RowText(0), Padded(c.screen));
        const auto& boxes = headless::MessageBoxes();
        if (c.box) {
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            EXPECT_EQ(boxes.back().text, c.box);
            EXPECT_EQ(boxes.back().caption, "Socket Error");
            EXPECT_EQ(boxes.back().style, 0x30u);
            EXPECT_EQ(boxes.back().owner, nullptr);
        } else {
            EXPECT_EQ(boxes.size(), boxesBefore);
        }
        if (c.result == 1) {
            EXPECT_EQ(Title(), c.host);
            EXPECT_NE(connection.socket, INVALID_SOCKET);
            EXPECT_EQ(connection.notifyWindow, app.mainWindow);
            const int server = AcceptClient(listener);
            EXPECT_GE(server, 0);
            CloseDescriptor(server);
            // After a success the handle stays in connection, and the next row would open another
            // one over it.
            closesocket(connection.socket);
        } else {
            EXPECT_EQ(Title(), "Session");
            // A failed attempt must leave no handle behind, or later code would take the
            // connection for open.
            EXPECT_EQ(connection.socket, INVALID_SOCKET);
        }
        CloseListener(listener);
    }
}

// The whole life of a connection: connected, the host's text on the screen,
// the host closes, the user is told and the terminal window goes.
TEST_F(TransportTest, SessionFromConnectToHostClose) {
    TcpListener listener = ListenOnLoopback();
    std::snprintf(connection.host, sizeof connection.host, "127.0.0.1");
    connection.port = listener.port;
    ASSERT_EQ(OpenConnection(), 1);
    const int server = AcceptClient(listener);
    ASSERT_GE(server, 0);
    SendBytes(reinterpret_cast<const BYTE*>("hi"), 2);
    EXPECT_EQ(ReadBytes(server, 2), "hi");

    WriteAll(server, "hello from the host\r\n");
    EXPECT_TRUE(headless::PumpUntil([] { return RowText(1) == Padded("hello from the host"); }));

    WriteAll(server, "bye");
    CloseDescriptor(server);
    EXPECT_TRUE(headless::PumpUntil([] { return !IsWindow(app.mainWindow); }));
    EXPECT_EQ(RowText(2), Padded("bye"));
    ASSERT_FALSE(headless::MessageBoxes().empty());
    EXPECT_EQ(headless::MessageBoxes().back().text, "Connection closed");
    CloseListener(listener);
}

// Calls HandleSocketEvent with FD_CLOSE while text is still unread and no FD_READ came before it.
// The handler has to read what is left, tell the user unless AutoExit is set, and then let the
// window go.
TEST_F(TransportTest, HostCloseShowsTheLastWordsFirst) {
    struct Case {
        const char* label;
        uint16_t autoExit;
    };
    const Case cases[] = {{"AutoExit off: told, then the window goes", 0}, {"AutoExit on: the window goes", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        settings.AutoExit = c.autoExit;
        // The first row ends with its window destroyed, so the second needs a new one.
        if (!IsWindow(app.mainWindow)) app.mainWindow = MakeNoticeWindow();
        const size_t boxesBefore = headless::MessageBoxes().size();
        SocketPair host = MakeSocketPair();
        // A pair of this row's own stands in for the fixture's, because its peer has to be closed.
        // The fixture's socket is put back at the end of the pass.
        connection.socket = SOCKET(host.ours);
        unsigned long nonBlocking = 1;
        ioctlsocket(connection.socket, FIONBIO, &nonBlocking);
        WriteAll(host.peer, "last words");
        CloseDescriptor(host.peer);
        host.peer = -1;
        std::string screenAtBox;
        // Runs while the box is up and so catches the order: text read only after the box was
        // answered would be missing from screenAtBox.
        headless::SetMessageBoxHandler([&](const headless::MessageBoxRecord&) {
            screenAtBox = RowText(0);
            return IDOK;
        });
        // Kept beforehand, because app.mainWindow need not hold this handle once the window has
        // gone.
        const HWND terminalWindow = app.mainWindow;

        EXPECT_EQ(HandleSocketEvent(WORD(FD_CLOSE)), 0);

        EXPECT_EQ(RowText(0), Padded("last words"));
        EXPECT_FALSE(IsWindow(terminalWindow));
        const auto& boxes = headless::MessageBoxes();
        if (c.autoExit) {
            EXPECT_EQ(boxes.size(), boxesBefore);
        } else {
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            EXPECT_EQ(boxes.back().text, "Connection closed");
            EXPECT_EQ(boxes.back().caption, "Orvandale");
            EXPECT_EQ(boxes.back().style, 0u);
            EXPECT_EQ(boxes.back().owner, terminalWindow);
            EXPECT_EQ(screenAtBox, Padded("last words")) << "the text was on the screen before the box";
        }
        // The handler refers to screenAtBox, which ends with this pass.
        headless::SetMessageBoxHandler(nullptr);
        connection.socket = SOCKET(pair.ours);
        CloseSocketPair(host);
    }
}

// A single FD_READ has to empty the socket, however much is waiting. Without a screen the bytes
// must still be read, or they would stay waiting on the socket.
TEST_F(TransportTest, ReadLoopDrainsEverythingWaiting) {
    struct Case {
        const char* label;
        bool screen;
    };
    const Case cases[] = {{"with a screen: every byte shown", true}, {"without a screen: dropped", false}};
    std::string text;
    // The alphabet repeats every 26 characters and a row has 80, so the rows start with a, c and
    // e. A lost or repeated piece would show.
    for (int i = 0; i < 250; ++i) text += char('a' + i % 26);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        // With wrapping on, 250 characters fill three rows of 80 and leave 10 on the fourth.
        settings.wrap = 1;
        WriteAll(pair.peer, text);
        if (!c.screen) FreeScreen();

        EXPECT_EQ(HandleSocketEvent(WORD(FD_READ)), 0);

        char byte;
        // Asks for one byte as a probe. WSAEWOULDBLOCK means open but empty, whereas a closed peer
        // would give 0.
        EXPECT_EQ(recv(connection.socket, &byte, 1, 0), SOCKET_ERROR) << "nothing is left waiting";
        EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
        if (c.screen) {
            EXPECT_EQ(RowText(0), text.substr(0, 80));
            EXPECT_EQ(RowText(1), text.substr(80, 80));
            EXPECT_EQ(RowText(2), text.substr(160, 80));
            EXPECT_EQ(RowText(3), Padded(text.substr(240)));
        } else {
            ASSERT_EQ(AllocateScreen(), 1);
        }
    }
}

// A host that closes while it is owed more than the high-water mark: its last
// words wait unread, and FD_CLOSE with them, until it has read enough of what
// it is owed.
TEST_F(TransportTest, HostClosingWhileReadsAreHeldHasItsLastWordsReadFirst) {
    // Does by hand what opening a connection would have done, since this test starts from a pair
    // that is already connected.
    connection.notifyWindow = app.mainWindow;
    ASSERT_EQ(WSAAsyncSelect(connection.socket, app.mainWindow, SocketNotification, NotifyEvents), 0);
    std::string owed;
    // The peer reads nothing yet, so the socket's buffers fill first and the rest collects in
    // pendingOutput. A block of 60000 fits the 16-bit length, which ends at 65535. Each block is
    // one letter: with 120000 bytes owed, 120000 / 60000 is 2 and the block is all 'c', so blocks
    // out of order would show.
    while (connection.pendingOutput.size() < OutputHighWater) {
        const std::string block(60000, char('a' + owed.size() / 60000 % 26));
        SendBytes(reinterpret_cast<const BYTE*>(block.data()), uint16_t(block.size()));
        owed += block;
    }
    WriteAll(pair.peer, "last words");
    // Ends the sending side alone. The peer must still be able to read what it is owed, as that is
    // what lets the held reads go on.
    ShutdownSending(pair.peer);

    // The condition stays false, so this pumps for the whole time allowed and gives a wrong notice
    // the chance to turn up.
    headless::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Events(), std::vector<WORD>{FD_READ}) << "one FD_READ, left unread; no FD_CLOSE";
    EXPECT_EQ(RowText(0), Padded(""));
    ASSERT_TRUE(IsWindow(app.mainWindow));

    std::string received;
    std::string screenAtClose;
    headless::SetMessageBoxHandler([&](const headless::MessageBoxRecord&) {
        screenAtClose = RowText(0);
        return IDOK;
    });
    EXPECT_TRUE(headless::PumpUntil(
        [&] {
            // The peer's reading drives the rest: pendingOutput shrinks, reading resumes, the last
            // words are shown, and then FD_CLOSE ends the session.
            received += ReadAvailable(pair.peer);
            return !IsWindow(app.mainWindow);
        },
        10000));
    EXPECT_EQ(screenAtClose, Padded("last words"));
    EXPECT_EQ(Events().back(), WORD(FD_CLOSE));
    // What was still owed when the session ended goes with the connection.
    EXPECT_TRUE(owed.starts_with(received)) << "bytes out of order";
    headless::SetMessageBoxHandler(nullptr);
}

// Closing the terminal window while connect waits (its destruction runs
// CloseConnection) cancels the connect, and the connection is not made; a
// name's further addresses are not tried then.
TEST_F(TransportTest, CloseConnectionDuringConnectCancelsIt) {
    // Two addresses show that the cancel ends the whole attempt: row 1 stays empty, so no second
    // "Trying" line was written for ::1.
    headless::SetHostAddresses("slow.test", {"127.0.0.1", "::1"});
    for (const char* host : {"127.0.0.1", "slow.test"}) {
        SCOPED_TRACE(host);
        Reset();
        TcpListener listener = ListenOnLoopback(0);
        if (!FillBacklog(listener)) {
            CloseListener(listener);
            GTEST_SKIP() << "the kernel accepts every connection; a connect cannot be kept waiting";
        }
        connection.socket = INVALID_SOCKET;  // none yet while ConnectToHost runs
        // CloseConnection runs from a message dispatched by the waiting connect, so ConnectToHost
        // is still on the stack and has to notice the cancel when the wait returns.
        noticeWindow.onMessage = [](UINT message) {
            if (message == ActNow) CloseConnection();
        };
        const size_t boxesBefore = headless::MessageBoxes().size();
        ASSERT_TRUE(PostMessage(app.mainWindow, ActNow, 0, 0));

        EXPECT_EQ(ConnectToHost(host, IPPROTO_TCP, listener.port), -1);
        EXPECT_EQ(RowText(0), Padded("Trying 127.0.0.1"));
        EXPECT_EQ(RowText(1), Padded(""));
        EXPECT_FALSE(WSAIsBlocking());
        // A cancel is the user's own doing and not an error to report, so no box is added.
        EXPECT_EQ(headless::MessageBoxes().size(), boxesBefore);
        connection.socket = SOCKET(pair.ours);
        CloseListener(listener);
    }
}

}  // namespace
