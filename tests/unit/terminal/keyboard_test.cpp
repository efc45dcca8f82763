// Keys to the host: every table key in both cursor-key modes, Return with and
// without CR LF translation, typed characters and their local echo.
#include <iterator>
#include <string>

#include "platform/user.h"
#include "settings/settings.h"
#include "telnet/filter.h"
#include "telnet/keyboard.h"
#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"

namespace {

using KeyboardTest = TerminalTest;

struct KeyCase {
    const char* label;
    WORD key;
    const char* normal;       // sent in normal cursor-key mode
    const char* application;  // sent after the host selected application cursor keys
};

// Only the four arrows change with the mode: Up is ESC [ A, then ESC O A. F1 to F12 hold the same
// string twice, which checks that the mode leaves them alone. A row added here needs a row in both
// key tables, because the table test below compares the sizes.
const KeyCase KeyCases[] = {
    {"Up", 0x26, "\x1b[A", "\x1bOA"},       {"Down", 0x28, "\x1b[B", "\x1bOB"},
    {"Right", 0x27, "\x1b[C", "\x1bOC"},    {"Left", 0x25, "\x1b[D", "\x1bOD"},
    {"F1", 0x70, "\x1bOP", "\x1bOP"},       {"F2", 0x71, "\x1bOQ", "\x1bOQ"},
    {"F3", 0x72, "\x1bOR", "\x1bOR"},       {"F4", 0x73, "\x1bOS", "\x1bOS"},
    {"F5", 0x74, "\x1b[16~", "\x1b[16~"},   {"F6", 0x75, "\x1b[17~", "\x1b[17~"},
    {"F7", 0x76, "\x1b[18~", "\x1b[18~"},   {"F8", 0x77, "\x1b[19~", "\x1b[19~"},
    {"F9", 0x78, "\x1b[20~", "\x1b[20~"},   {"F10", 0x79, "\x1b[21~", "\x1b[21~"},
    {"F11", 0x7A, "\x1b[22~", "\x1b[22~"},  {"F12", 0x7B, "\x1b[23~", "\x1b[23~"},
};

TEST_F(KeyboardTest, EveryTableKeyInBothCursorKeyModes) {
    for (const KeyCase& c : KeyCases) {
        SCOPED_TRACE(c.label);
        Reset();
        EXPECT_EQ(SendKeySequence(c.key), 0);
        // Sent() has to hand over just the bytes since its last call: each of the three
        // comparisons in a pass expects one sequence, not a growing string.
        EXPECT_EQ(Sent(), c.normal);
        Push(Esc("[?1h"));  // the host selects application cursor keys
        EXPECT_EQ(SendKeySequence(c.key), 0);
        EXPECT_EQ(Sent(), c.application);
        // Going back proves the mode is not a one-way switch: Up gives ESC [ A, ESC O A and ESC [
        // A again.
        Push(Esc("[?1l"));
        EXPECT_EQ(SendKeySequence(c.key), 0);
        EXPECT_EQ(Sent(), c.normal);
    }
}

TEST_F(KeyboardTest, TablesEndWithAKeyZeroRow) {
    for (auto table : {normalKeys, applicationKeys}) {
        // 16 cases and the end row make 17. This is an ASSERT because back() on an empty table
        // would be undefined.
        ASSERT_EQ(table.size(), std::size(KeyCases) + 1);
        EXPECT_EQ(table.back().key, 0);
    }
}

TEST_F(KeyboardTest, KeysWithoutASequenceSendNothing) {
    for (WORD key : {VK_DELETE, VK_INSERT, VK_HOME, VK_END, VK_PRIOR, VK_NEXT, VK_SHIFT, WORD('A'), VK_RETURN}) {
        // 1 means the key has no sequence, 0 that one was sent.
        EXPECT_EQ(SendKeySequence(key), 1) << "key " << key;
        EXPECT_EQ(Sent(), "") << "key " << key;
    }
}

// One press of Return: its key-down, then its character event.
TEST_F(KeyboardTest, ReturnWithAndWithoutCrLfTranslation) {
    for (bool translate : {false, true}) {
        SCOPED_TRACE(translate ? "CR LF translation on" : "off");
        Reset();
        settings.CRLFTranslation = translate;
        EXPECT_EQ(SendKeySequence(VK_RETURN), 1);
        EXPECT_EQ(SendTypedChar('\r'), 0);
        // Read once after both calls, so the string is the total for the key-down and the
        // character.
        EXPECT_EQ(Sent(), translate ? "\r\n\r" : "\r");
        EXPECT_EQ(Cursor(), (CursorAt{0, 0}));
    }
}

TEST_F(KeyboardTest, TypedCharactersUpTo128AreSent) {
    EXPECT_EQ(SendTypedChar('a'), 0);
    EXPECT_EQ(SendTypedChar(1), 0);
    EXPECT_EQ(SendTypedChar(127), 0);
    EXPECT_EQ(SendTypedChar(128), 0);
    // 129 is the first value refused. Refused values return 1 and add no byte, so the string below
    // has four bytes for seven calls.
    EXPECT_EQ(SendTypedChar(129), 1);
    EXPECT_EQ(SendTypedChar(200), 1);
    EXPECT_EQ(SendTypedChar(255), 1);
    EXPECT_EQ(Sent(), "a\x01\x7f\x80");
}

TEST_F(KeyboardTest, LocalEchoShowsPrintableCharactersOnly) {
    settings.LocalEcho = 1;
    receiveFilter.ShowCodes = 1;  // the echo does not pass the receive filter
    receiveFilter.ActiveSet = 1;  // nor its line-drawing set
    PutCursor({3, 10});
    for (int c : {int('q'), 8, 13, 9, 127, 128, 200, int('~'), int(' '), int('x')}) SendTypedChar(c);
    // Of the ten values only 200 is missing, being above 128.
    EXPECT_EQ(Sent(), "q\b\r\t\x7f\x80~ x");
    // Four characters are drawn, so the cursor goes from column 10 to 14. An echoed backspace, CR
    // or tab would have moved it and broken up the text.
    EXPECT_EQ(RowText(3), Padded("          q~ x"));
    EXPECT_EQ(Cursor(), (CursorAt{3, 14}));
}

TEST_F(KeyboardTest, NoEchoWithoutLocalEcho) {
    SendTypedChar('a');
    EXPECT_EQ(Sent(), "a");
    EXPECT_EQ(RowText(0), Padded(""));
}

}  // namespace
