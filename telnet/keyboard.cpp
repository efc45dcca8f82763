// Keys to the host: the arrow and function keys as VT100 sequences from one of
// two tables, chosen by the cursor-key mode; typed characters byte by byte.
#include "telnet/keyboard.h"

#include <array>

#include "net/connection.h"
#include "platform/user.h"
#include "settings/settings.h"
#include "terminal/screen.h"

namespace {

constexpr BYTE ESC = 0x1B;

// The two tables differ only in the arrow keys: ESC [ A to D in normal
// cursor-key mode, ESC O A to D in application mode.
constexpr std::array<KeySequenceTable, 17> KeyRows(BYTE arrowIntroducer) {
    return {{
        {VK_UP, {ESC, arrowIntroducer, 'A'}, 3},
        {VK_DOWN, {ESC, arrowIntroducer, 'B'}, 3},
        {VK_RIGHT, {ESC, arrowIntroducer, 'C'}, 3},
        {VK_LEFT, {ESC, arrowIntroducer, 'D'}, 3},
        {0x70, {ESC, 'O', 'P'}, 3},            // F1
        {0x71, {ESC, 'O', 'Q'}, 3},            // F2
        {0x72, {ESC, 'O', 'R'}, 3},            // F3
        {0x73, {ESC, 'O', 'S'}, 3},            // F4
        {0x74, {ESC, '[', '1', '6', '~'}, 5},  // F5
        {0x75, {ESC, '[', '1', '7', '~'}, 5},  // F6
        {0x76, {ESC, '[', '1', '8', '~'}, 5},  // F7
        {0x77, {ESC, '[', '1', '9', '~'}, 5},  // F8
        {0x78, {ESC, '[', '2', '0', '~'}, 5},  // F9
        {0x79, {ESC, '[', '2', '1', '~'}, 5},  // F10
        {0x7A, {ESC, '[', '2', '2', '~'}, 5},  // F11
        {0x7B, {ESC, '[', '2', '3', '~'}, 5},  // F12
        {0, {}, 0},
    }};
}
constexpr auto NormalKeyRows = KeyRows('[');
constexpr auto ApplicationKeyRows = KeyRows('O');

constexpr BYTE CRLF[] = {'\r', '\n'};
constexpr int LastSentCharacter = 128;  // codes above are dropped

}  // namespace

const std::span<const KeySequenceTable> normalKeys{NormalKeyRows};
const std::span<const KeySequenceTable> applicationKeys{ApplicationKeyRows};

int SendKeySequence(WORD key) {
    std::span<const KeySequenceTable> table = terminal.cursorKeyMode ? applicationKeys : normalKeys;
    // Return has no row: with the translation on it sends CR LF here, and its
    // character event sends the CR as well.
    if (key == VK_RETURN && settings.CRLFTranslation) SendBytes(CRLF, sizeof CRLF);
    for (const KeySequenceTable& row : table) {
        if (row.key == 0) break;
        if (row.key == key) {
            SendBytes(row.sequence, row.length);
            return 0;
        }
    }
    return 1;
}

int SendTypedChar(int c) {
    if (c < 0 || c > LastSentCharacter) return 1;
    BYTE b = BYTE(c);
    SendBytes(&b, 1);
    if (settings.LocalEcho && b >= 32 && b <= 126) PutChar(b);  // printable characters only
    return 0;
}
