// libFuzzer target of Paste: the clipboard's text, zero bytes and bytes above
// 127 included, pasted into the real terminal window through its command, with
// the program's settings and terminal state chosen by the first two bytes. The
// connection is a datagram socket, so every send arrives as one datagram.
//
// Input: one byte of options, one byte for the cursor and the view, then the
// clipboard's text. After the paste:
//   - the host got one send of one byte for each byte of the text before its
//     first zero byte, in order, bytes above 128 left out, whatever
//     CRLFTranslation says;
//   - the screen is as if each printable byte (32 to 126) had been put on it
//     with PutChar when LocalEcho is on, and untouched when it is off: no
//     control is echoed, no line-drawing translation, no Show codes;
//   - the view, the scroll bar, the selection and the receive state stay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "net/connection.h"
#include "platform/headless.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "terminal/display.h"
#include "terminal/screen.h"
#include "terminal/selection.h"
#include "tests/fuzz/fuzz_terminal.h"
#include "tests/fuzz/invariant.h"
#include "tests/support/socket_pair.h"

namespace {

// Option bits of the first byte.
constexpr uint8_t OptLocalEcho = 1;
constexpr uint8_t OptCRLFTranslation = 2;
constexpr uint8_t OptShowCodes = 4;
constexpr uint8_t OptLineDrawing = 8;  // SO with G1 the line-drawing set, as a host may leave it
constexpr uint8_t OptHistoryView = 16;
constexpr uint8_t OptWrap = 32;
constexpr uint8_t OptBold = 64;

constexpr int LastSent = 128;  // codes above are dropped

SocketPair host;
int hostHolds = 0;  // one-byte datagrams the pair holds
char configHome[] = "/tmp/orvandale-fuzz-XXXXXX";

// What the terminal shows, line by line, and where its cursor stands.
struct Screen {
    BYTE chars[BufferLines][ScreenColumns];
    BYTE attrs[BufferLines][ScreenColumns];
    TerminalState state;
};

Screen Snapshot() {
    Screen screen;
    for (int line = 0; line < BufferLines; ++line) {
        std::memcpy(screen.chars[line], LineChars(line), ScreenColumns);
        std::memcpy(screen.attrs[line], LineAttrs(line), ScreenColumns);
    }
    screen.state = terminal;
    return screen;
}

void Restore(const Screen& screen) {
    for (int line = 0; line < BufferLines; ++line) {
        std::memcpy(LineChars(line), screen.chars[line], ScreenColumns);
        std::memcpy(LineAttrs(line), screen.attrs[line], ScreenColumns);
    }
    terminal = screen.state;
}

bool Same(const Screen& a, const Screen& b) {
    return std::memcmp(a.chars, b.chars, sizeof a.chars) == 0 && std::memcmp(a.attrs, b.attrs, sizeof a.attrs) == 0 &&
           a.state.row == b.state.row && a.state.column == b.state.column && a.state.attribute == b.state.attribute;
}

void Prepare(uint8_t options, uint8_t place) {
    terminal = {};
    receiveFilter = {};
    selection = {};
    settings.LocalEcho = options & OptLocalEcho;
    settings.CRLFTranslation = (options & OptCRLFTranslation) ? 1 : 0;
    settings.wrap = (options & OptWrap) ? 1 : 0;
    receiveFilter.ShowCodes = (options & OptShowCodes) ? 1 : 0;
    if (options & OptLineDrawing) receiveFilter.ActiveSet = 1;
    terminal.attribute = (options & OptBold) ? AttrBold : AttrNormal;
    ClearScreenBuffer();
    terminal.row = int16_t(place % ScreenRows);
    terminal.column = int16_t(place * 7 % ScreenColumns);
    display.viewTop = (options & OptHistoryView) ? 1 + place : LiveViewTop;
    SetScrollPos(app.mainWindow, SB_VERT, display.viewTop, TRUE);
    selection.selectionRect = {8, 16, 40, 48};
    connection.pendingOutput.clear();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzedTerminal(configHome);
    host = MakeDatagramPair(&hostHolds);
    if (host.ours < 0 || hostHolds < 64) std::abort();
    connection.socket = SOCKET(host.ours);
    std::atexit([] {
        EndFuzzedTerminal(configHome);
        CloseSocketPair(host);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::string expected;  // the bytes the host gets, one send each
    for (unsigned char b : text) {
        if (b == 0) break;
        if (b <= LastSent) expected += char(b);
    }
    if (expected.size() > size_t(hostHolds)) return 0;  // more than the socket holds: sends would queue
    Prepare(data[0], data[1]);
    headless::SetClipboardText(text);
    const Screen before = Snapshot();
    const ReceiveFilterState filterBefore = receiveFilter;
    const int viewTop = display.viewTop;
    const int scrollPos = GetScrollPos(app.mainWindow, SB_VERT);
    const RECT selected = selection.selectionRect;

    SendMessage(app.mainWindow, WM_COMMAND, CmdPaste, 0);

    const std::vector<std::string> sends = ReadDatagrams(host.peer);
    Require(connection.pendingOutput.empty(), "every byte taken by its send", long(connection.pendingOutput.size()));
    Require(sends.size() == expected.size(), "one send for each byte below 129 before the first zero",
            long(sends.size()));
    for (size_t i = 0; i < sends.size(); ++i)
        Require(sends[i] == expected.substr(i, 1), "each send carries the next byte, in order", long(i));
    Require(display.viewTop == viewTop && GetScrollPos(app.mainWindow, SB_VERT) == scrollPos, "the view stays",
            display.viewTop);
    Require(std::memcmp(&selection.selectionRect, &selected, sizeof selected) == 0, "the selection stays");
    Require(std::memcmp(&receiveFilter, &filterBefore, sizeof filterBefore) == 0, "the receive state stays");

    // The echo: the same screen as PutChar of each printable byte, or none.
    const Screen after = Snapshot();
    Restore(before);
    if (settings.LocalEcho)
        for (unsigned char b : expected)
            if (b >= 32 && b <= 126) PutChar(b);
    Require(Same(after, Snapshot()), "the screen shows exactly the echo of the printable bytes");
    display.viewTop = LiveViewTop;
    return 0;
}
