// The Telnet receive filter: option replies and their chunk boundaries, the
// terminal-type subnegotiation, the bytes it drops or performs itself, the
// line-drawing set and the Show codes mode.
#include <string>
#include <vector>

#include "net/connection.h"
#include "platform/headless.h"
#include "settings/settings.h"
#include "telnet/filter.h"
#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"

namespace {

using FilterTest = TerminalTest;
using FilterWindowTest = WindowedTerminalTest;

// The explicit length is needed because the fourth byte is NUL, where a plain C string would end.
// It counts 4 bytes of header, 5 of name and 2 of trailer.
const std::string TerminalTypeReply("\xff\xfa\x18\x00vt100\xff\xf0", 11);

// Chunks received in order; the replies sent and row 0 afterwards.
struct NegotiationCase {
    const char* label;
    // Each element is received as a chunk of its own, so the split between elements is itself part
    // of the case.
    std::vector<std::string> chunks;
    std::string sent;
    // Without its trailing blanks; its length is also the column where the cursor must end.
    std::string row0;
};

// In these bytes 255 is IAC, 251 WILL, 252 WONT, 253 DO and 254 DONT. The first case gets WILL 24
// for DO 24 and WONT 31 for DO 31, while WILL 1 and WILL 3 pass without a reply. Literals are
// broken before letters such as "A" because a hex escape would swallow them as further digits.
TEST_F(FilterTest, OptionRequestsAndTheirReplies) {
    const NegotiationCase cases[] = {
        {"DO 24, DO 31, WILL 1, WILL 3", {"\xff\xfd\x18\xff\xfd\x1f\xff\xfb\x01\xff\xfb\x03"},
         "\xff\xfb\x18\xff\xfc\x1f", ""},
        {"DO 24 is answered every time", {"\xff\xfd\x18\xff\xfd\x18"}, "\xff\xfb\x18\xff\xfb\x18", ""},
        {"DO 1 is refused", {"\xff\xfd\x01"}, "\xff\xfc\x01", ""},
        {"WILL 38 gets DONT 38", {"\xff\xfb\x26"}, "\xff\xfe\x26", ""},
        {"WONT 24 gets nothing", {"\xff\xfc\x18"}, "", ""},
        {"DONT 32 shows nothing", {"\xff\xfe\x20"}, "", ""},
        {"IAC IAC shows nothing and leaves Data", {"\xff\xff" "A"}, "", "A"},
        {"two-byte commands end at their byte", {"\xff\xf1" "a\xff\xf9" "b\xff\xf0" "c"}, "", "abc"},
        {"IAC split from DO 24", {"\xff", "\xfd\x18"}, "\xff\xfb\x18", ""},
        {"DO split from its option", {"\xff\xfd", "\x18"}, "\xff\xfb\x18", ""},
        {"a reply before the rest of the chunk", {"x\xff\xfd\x18y"}, "\xff\xfb\x18", "xy"},
        {"terminal type within one chunk", {"\xff\xfa\x18\x01\xff\xf0" "A"}, TerminalTypeReply, "A"},
        {"terminal type split after 24: no reply", {"\xff\xfa\x18", "\x01\xff\xf0" "A"}, "", "A"},
        {"terminal type split before SE: no reply", {"\xff\xfa\x18\x01\xff", "\xf0" "A"}, "", "A"},
        {"another subnegotiation: no reply", {"\xff\xfa\x20\x01\xff\xf0" "A"}, "", "A"},
        {"terminal type IS from the host: no reply", {std::string("\xff\xfa\x18\x00\xff\xf0" "A", 7)}, "", "A"},
    };
    for (const NegotiationCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        // A DO split over two chunks is still answered, since the receive state outlives the
        // chunk. The terminal-type request is answered only when it lies whole within one chunk.
        for (const std::string& chunk : c.chunks) Push(chunk);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(RowText(0), Padded(c.row0));
        EXPECT_EQ(Cursor(), (CursorAt{0, int(c.row0.size())}));  // no option byte shown as a blank
        EXPECT_EQ(receiveFilter.ReceiveState, Data);
    }
}

TEST_F(FilterTest, TerminalTypeLookAheadStopsAtTheChunksEnd) {
    // The read buffer still holds the rest of the request beyond the chunk's count.
    const BYTE buffer[] = {0xff, 0xfa, 0x18, 0x01, 0xff, 0xf0};
    // The count covers IAC, SB and 24, though 1, IAC and SE follow in memory. A look-ahead that
    // ignored the count would find them and send a reply.
    FilterReceived(buffer, 3);
    FilterReceived(buffer + 3, 3);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(receiveFilter.ReceiveState, Data);
}

// One chunk in Data; row 0 and the cursor afterwards.
struct DataCase {
    const char* label;
    std::string bytes;
    std::string row0;
    CursorAt cursor;
};

// Both ends are included. The counter is an int, so a range may run up to 255 without overflowing
// a char.
std::string Range(int from, int to) {
    std::string bytes;
    for (int b = from; b <= to; ++b) bytes += char(b);
    return bytes;
}

// In the line-drawing set j to n become '+', o to s '-' and t to x '|', while i, y and z stay as
// they are. The 80 printable bytes fill row 0 exactly and leave the cursor on column 79. An SO
// inside a sequence switches sets at once and lets the sequence go on, so the 'q' after it is
// drawn as '-' at column 2.
TEST_F(FilterTest, BytesDroppedPerformedAndShown) {
    const DataCase cases[] = {
        {"printable bytes are shown", Range(32, 126).substr(0, 80), Range(32, 111), {0, 79}},
        {"bytes 128 to 254 are dropped", Range(128, 254) + "A", "A", {0, 1}},
        {"NUL and the other controls are dropped",
         std::string(1, '\0') + Range(1, 6) + "\x0b\x0c" + Range(16, 26) + Range(28, 31) + "\x7f" + "A", "A", {0, 1}},
        {"BS at column 0 stays there", "\b", "", {0, 0}},
        {"BS moves left and erases nothing", "AB\bC", "AC", {0, 2}},
        {"CR, LF and TAB go to the screen", "ab\tc\r\nd", "ab      c", {1, 1}},
        {"BEL shows nothing", "\a", "", {0, 0}},
        {"SO selects G1's line drawing, SI G0 again", "\x0elqk\x0flqk", "+-+lqk", {0, 6}},
        {"the whole line-drawing range", "\x0eijklmnopqrstuvwxyz", "i+++++-----|||||yz", {0, 18}},
        {"text set designated into G1 while active", "\x0elqk" + Esc(")B") + "lqk", "+-+lqk", {0, 6}},
        {"line drawing designated into G1 while active", "\x0e" + Esc(")B") + "q" + Esc(")0") + "q", "q-",
         {0, 2}},
        {"SO inside a sequence", Esc("[\x0e" "2C") + "q", "  -", {0, 3}},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        Push(c.bytes);
        EXPECT_EQ(RowText(0), Padded(c.row0));
        EXPECT_EQ(Cursor(), c.cursor);
        EXPECT_EQ(Sent(), "");
    }
}

// A run of printable bytes ends at the first other byte wherever it lies in
// the chunk: every byte value at each of the positions 0 to 33 of 48 printable
// bytes, against the same bytes received one at a time.
TEST_F(FilterTest, PrintableRunEndsAtTheFirstOtherByte) {
    // The 48 bytes are all different, so one lost, repeated or moved changes the text. With the
    // odd byte at position 33 there are still 14 printable bytes after it.
    const std::string text = Range(33, 80);
    auto screen = [] { return RowText(0) + RowText(1) + RowText(2) + RowAttributes(0); };
    for (int value = 0; value < 256; ++value)
        for (size_t at = 0; at < 34; ++at) {
            std::string bytes = text;
            bytes[at] = char(value);
            Reset();
            // In chunks of one byte no run can be longer than one, which makes this pass the
            // reference for the other.
            for (char b : bytes) Push(std::string(1, b));
            const std::string oneByOne = screen();
            const CursorAt cursor = Cursor();
            Reset();
            Push(bytes);
            // An assertion, so that a defect ends the test at the first of the 8704 combinations
            // and doesn't report each one.
            ASSERT_EQ(screen(), oneByOne) << "byte " << value << " at " << at;
            ASSERT_EQ(Cursor(), cursor) << "byte " << value << " at " << at;
            // Reading the sent bytes also discards them, so that none carry over into the next
            // combination.
            Sent();
        }
}

TEST_F(FilterTest, BellBeepsAlsoInsideASequence) {
    Push("\a");
    EXPECT_EQ(headless::BeepCount(), 1);
    // The parameter goes on across the BEL: 1 and 0 make 10, which is row 9.
    Push(Esc("[1\a0H"));
    EXPECT_EQ(headless::BeepCount(), 2);
    EXPECT_EQ(Cursor(), (CursorAt{9, 0}));
}

TEST_F(FilterTest, ByteAboveTheRangeInsideASequenceIsNotACommand) {
    // Were 255 taken for IAC here, the two bytes after it would form DO 24 and be answered.
    Push(Esc("[\xff") + "\xfd\x18");  // 255 ends the sequence; FD and 18 are dropped
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(receiveFilter.ReceiveState, Data);
    EXPECT_EQ(RowText(0), Padded(""));
}

struct ShowCodesCase {
    const char* label;
    std::string bytes;
    std::string row0;
    CursorAt cursor;
    std::string sent;
};

// The cursor column is the length of the codes plus whatever the bytes do. "[27][91][50][67]"
// takes 16 columns and the sequence then moves 2 more, giving 18. After SO, 'q' shows as 113 and
// as 45, the code of '-'; SO itself shows one code.
TEST_F(FilterTest, ShowCodesWritesTwoCodesPerDisplayableByte) {
    const ShowCodesCase cases[] = {
        {"a letter: raw and translated", "A", "[65][65]", {0, 8}, ""},
        {"CR is shown, not performed", "\r", "[13][13]", {0, 8}, ""},
        {"a line-drawing letter shows its substitute's code", "\x0eq", "[14][113][45]", {0, 13}, ""},
        {"a dropped byte: one code", "\x80", "[128]", {0, 5}, ""},
        {"an escape sequence is shown and carried out", Esc("[2C"), "[27][91][50][67]", {0, 18}, ""},
        {"a Telnet request is shown and answered", "\xff\xfd\x18", "[255][253][24]", {0, 14}, "\xff\xfb\x18"},
    };
    for (const ShowCodesCase& c : cases) {
        SCOPED_TRACE(c.label);
        Reset();
        receiveFilter.ShowCodes = 1;
        Push(c.bytes);
        EXPECT_EQ(RowText(0), Padded(c.row0));
        EXPECT_EQ(Cursor(), c.cursor);
        EXPECT_EQ(Sent(), c.sent);
    }
}

TEST_F(FilterTest, SendBytesSendsByte255Once) {
    const BYTE iac = 255;
    SendBytes(&iac, 1);
    EXPECT_EQ(Sent(), "\xff");
}

// Three characters in one chunk cost one paint. The caret follows the cursor at the end of a
// chunk, also after a CR that draws nothing.
TEST_F(FilterWindowTest, EachChunkPaintsOnceAndPlacesTheCaret) {
    Push("abc");
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(CaretPos(), (PixelPoint{3 * terminalFonts.cellWidth, 0}));
    Push("\r");
    EXPECT_EQ(CaretPos(), (PixelPoint{0, 0}));
}

}  // namespace
