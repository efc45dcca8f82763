/*
 * Puts the program's global terminal records into a known state for a test and connects them to
 * one end of a socket pair. Bytes pushed through the receive filter change those records and the
 * screen buffer, and replies are read back from the other end. The free functions fill the buffer
 * with patterns and read it back as text. The windowed fixture adds a window and a caret on top,
 * so its setup runs after the base one and its teardown before it.
 */
#include "tests/support/terminal_fixture.h"

#include <cstring>

#include "net/connection.h"
#include "platform/headless.h"
#include "print/print.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "terminal/display.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"

void TerminalTest::SetUp() {
    headless::Reset();
    app.mainWindow = nullptr;
    if (!screenBuffer) {
        ASSERT_EQ(AllocateScreen(), 1);
    }
    pair = MakeSocketPair();
    ASSERT_GE(pair.ours, 0);
    // Set here and not in Reset, so the cases of a table keep the same connected socket.
    connection = {};
    connection.socket = SOCKET(pair.ours);
    // Comes after the pair is made, because Reset reads from its peer end.
    Reset();
}

void TerminalTest::Reset() {
    terminal = {};
    interpreter = {};
    receiveFilter = {};
    settings = {};
    display = {};
    printCapture = {};
    ClearScreenBuffer();
    // The ring turned so that line 286 (row 11) lies in slot 0: every test
    // meets lines out of slot order, with the ring's seam inside the live screen.
    lineRing.origin = RingLines - (FirstLiveLine + 11);
    // Discards replies left over from an earlier case, so the next call returns new bytes only.
    Sent();
}

void TerminalTest::TearDown() {
    // The record lets go of the descriptor before it is closed, since the system may give the same
    // number to another file.
    connection.socket = INVALID_SOCKET;
    CloseSocketPair(pair);
    FreeScreen();
}

void TerminalTest::Push(std::string_view bytes) {
    FilterReceived(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
}

std::string TerminalTest::Sent() { return ReadAvailable(pair.peer); }

std::string LineText(int line) {
    return std::string(reinterpret_cast<const char*>(LineChars(line)), ScreenColumns);
}

std::string RowText(int row) { return LineText(row + FirstLiveLine); }

std::string RowAttributes(int row) {
    std::string digits;
    // One digit per cell holds for attributes 0 to 9; 10 would come out as ':'.
    for (int c = 0; c < ScreenColumns; ++c) digits += char('0' + RowAttrs(row)[c]);
    return digits;
}

void FillRow(int row, std::string_view fill, int attribute) {
    // The pattern restarts at column 0 of the row: "abc" puts 'b' in column 79, as 79 % 3 is 1. An
    // empty `fill` would divide by zero.
    for (int c = 0; c < ScreenColumns; ++c) RowChars(row)[c] = BYTE(fill[size_t(c) % fill.size()]);
    std::memset(RowAttrs(row), attribute, ScreenColumns);
}

void FillScreen(int attribute) {
    // History lines get characters only; their attributes stay as they were.
    for (int line = 0; line < FirstLiveLine; ++line)
        std::memset(LineChars(line), 'a' + line % 26, ScreenColumns);
    for (int r = 0; r < ScreenRows; ++r) FillRow(r, std::string(1, char('A' + r)), attribute);
}

void FillBuffer(char c, int attribute) {
    // Writes the slots directly: with every slot alike, the ring's origin makes no difference.
    std::memset(screenBuffer->charSlots, c, PlaneBytes);
    std::memset(screenBuffer->attrSlots, attribute, PlaneBytes);
}

std::string RowLetters() {
    std::string letters;
    for (int r = 0; r < ScreenRows; ++r) {
        std::string text = RowText(r);
        letters += text.find_first_not_of(text[0]) == std::string::npos ? text[0] : '?';
    }
    return letters;
}

std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

std::ostream& operator<<(std::ostream& out, const CursorAt& at) {
    return out << "row " << at.row << ", column " << at.column;
}

CursorAt Cursor() { return {terminal.row, terminal.column}; }

void PutCursor(CursorAt at) {
    terminal.row = int16_t(at.row);
    terminal.column = int16_t(at.column);
}

std::string Padded(std::string_view text) {
    std::string row(text);
    // Also cuts: text longer than a row loses its end.
    row.resize(ScreenColumns, ' ');
    return row;
}

std::string Repeat(char c, int n) { return std::string(size_t(n), c); }

// Static because the window procedure is a plain function with no fixture to reach.
int WindowedTerminalTest::paints = 0;

namespace {

constexpr const char* ProbeClass = "TerminalProbe";
bool lastPaintErased = false;

LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        // BeginPaint also validates the update region; without it the window would keep asking to
        // be painted.
        BeginPaint(hwnd, &paint);
        lastPaintErased = paint.fErase;
        EndPaint(hwnd, &paint);
        ++WindowedTerminalTest::paints;
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

void WindowedTerminalTest::SetUp() {
    TerminalTest::SetUp();
    WNDCLASS wc;
    wc.lpfnWndProc = ProbeProc;
    wc.lpszClassName = ProbeClass;
    ASSERT_NE(RegisterClass(&wc), 0);
    app.mainWindow = CreateWindow(ProbeClass, "probe", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 800, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_NE(app.mainWindow, nullptr);
    RECT client;
    GetClientRect(app.mainWindow, &client);
    // The whole grid must fit the client area, or updates to the last rows and columns would be
    // clipped.
    ASSERT_GE(client.right, ScreenColumns * terminalFonts.cellWidth);
    ASSERT_GE(client.bottom, ScreenRows * terminalFonts.cellHeight);
    ASSERT_TRUE(CreateCaret(app.mainWindow, nullptr, 2, terminalFonts.cellHeight));
    // The base setup cleared this record, so it has to be told of the caret just created.
    display.hasCaret = 1;
    // A new visible window starts out invalid. Clearing that, and the count after it, leaves only
    // what the test itself causes.
    ValidateRect(app.mainWindow, nullptr);
    paints = 0;
}

void WindowedTerminalTest::TearDown() {
    DestroyCaret();
    DestroyWindow(app.mainWindow);
    app.mainWindow = nullptr;
    TerminalTest::TearDown();
}

PixelRect WindowedTerminalTest::UpdateRect() {
    RECT r;
    // FALSE asks for no erasing, and the region stays pending, so a test can look more than once.
    if (!GetUpdateRect(app.mainWindow, &r, FALSE)) return {};
    return {r.left, r.top, r.right, r.bottom};
}

bool WindowedTerminalTest::UpdateErases() {
    // UpdateWindow paints before it returns, so the flag is fresh when read; with nothing to paint
    // it stays false.
    lastPaintErased = false;
    UpdateWindow(app.mainWindow);
    --paints;
    return lastPaintErased;
}

PixelPoint WindowedTerminalTest::CaretPos() {
    POINT p{-1, -1};
    GetCaretPos(&p);
    return {p.x, p.y};
}

PixelRect WindowedTerminalTest::ClientArea() {
    RECT r;
    GetClientRect(app.mainWindow, &r);
    return {r.left, r.top, r.right, r.bottom};
}

// Lets a failed comparison print its coordinates instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
    return out << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}
std::ostream& operator<<(std::ostream& out, const PixelPoint& p) { return out << "(" << p.x << "," << p.y << ")"; }
