// A fresh terminal for each test: the records reset, the screen allocated and
// blank, and the program's socket one end of a local pair whose other end the
// test reads. Bytes are pushed through the receive filter as a host sends them.
#pragma once
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

#include "platform/user.h"
#include "terminal/screen.h"
#include "tests/support/socket_pair.h"

class TerminalTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Fresh records and a blank screen, for each case of a table.
    void Reset();

    // One received chunk through FilterReceived.
    static void Push(std::string_view bytes);
    // Everything sent to the host since the last call.
    std::string Sent();

    SocketPair pair;
};

// ESC followed by `rest`, so that "\x1b" never runs into a hex digit.
std::string Esc(std::string_view rest);

struct CursorAt {
    int row = 0;
    int column = 0;
    bool operator==(const CursorAt&) const = default;
};
std::ostream& operator<<(std::ostream& out, const CursorAt& at);
CursorAt Cursor();
void PutCursor(CursorAt at);  // sets the record directly, without scrolling

// The 80 characters of live row `row`, or of buffer line `line`.
std::string RowText(int row);
std::string LineText(int line);
// The 80 attributes of live row `row` as digits ("0", "1", "4").
std::string RowAttributes(int row);
// Row `row` filled with `fill` repeated to 80 characters, attribute `attribute`.
void FillRow(int row, std::string_view fill, int attribute = 0);
// Every live row r filled with the letter 'A' + r (attribute `attribute`),
// history line l with 'a' + l % 26.
void FillScreen(int attribute = 0);
// All 300 lines: character `c`, attribute `attribute`.
void FillBuffer(char c, int attribute);
// One character for each live row: the row's character when all 80 are the
// same, '?' otherwise (so after FillScreen a row shows where it came from).
std::string RowLetters();
// Text padded with spaces to a full row.
std::string Padded(std::string_view text);
// `n` copies of `c`; a full row by default.
std::string Repeat(char c, int n = ScreenColumns);

// Pixel rectangles and points as the tests compare them.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const PixelRect&) const = default;
};
struct PixelPoint {
    int x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};
std::ostream& operator<<(std::ostream& out, const PixelRect& r);
std::ostream& operator<<(std::ostream& out, const PixelPoint& p);

// The same with a real headless window as the terminal window: its procedure
// counts paints, so a test sees what was invalidated and when it was painted.
class WindowedTerminalTest : public TerminalTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The update region's bounding rectangle now (empty when nothing is invalid).
    static PixelRect UpdateRect();
    // Paints the pending update now and tells whether it asked for the
    // background to be erased (the paint is not counted).
    static bool UpdateErases();
    static PixelPoint CaretPos();
    static PixelRect ClientArea();

public:
    static int paints;  // WM_PAINT handled since SetUp
};

