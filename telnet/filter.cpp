// The receive filter: Telnet commands and the fixed option replies, the
// controls performed here (BEL, BS, SO, SI), escape sequences handed to the
// interpreter byte by byte, and text through the active character set.
#include "telnet/filter.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "net/connection.h"
#include "platform/user.h"
#include "shell/app.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"

ReceiveFilterState receiveFilter;

namespace {

// Telnet command bytes and options.
constexpr BYTE IAC = 255;
constexpr BYTE DONT = 254;
constexpr BYTE DO = 253;
constexpr BYTE WONT = 252;
constexpr BYTE WILL = 251;
constexpr BYTE SB = 250;
constexpr BYTE SE = 240;
constexpr BYTE TerminalTypeOption = 24;
constexpr BYTE EncryptionOption = 38;
constexpr BYTE TerminalTypeSend = 1;

// IAC SB TERMINAL-TYPE IS "vt100" IAC SE.
constexpr BYTE TerminalTypeReply[] = {IAC, SB, TerminalTypeOption, 0, 'v', 't', '1', '0', '0', IAC, SE};

constexpr BYTE BEL = 7, BS = 8, TAB = 9, LF = 10, CR = 13, SO = 14, SI = 15, ESC = 27;

// Line-drawing substitutes for 'j' to 'x': corners and crossing, scan lines,
// tees and the vertical line.
constexpr char LineDrawing[] = "+++++-----|||||";
constexpr BYTE FirstLineDrawing = 'j';

// Three-byte replies go out through a local buffer, always by length.
void SendReply(BYTE command, BYTE option) {
    BYTE reply[80] = {IAC, command, option};
    SendBytes(reply, 3);
}

// Show codes: the decimal value of a byte, written as text.
void WriteCode(BYTE b) {
    char text[8];
    std::snprintf(text, sizeof text, "[%d]", b);
    WriteText(text);
}

void Backspace() { SetColumn(GetColumn() - 1); }

// BEL, BS, SO and SI, performed the same in Data and inside a sequence.
bool PerformControl(BYTE b) {
    switch (b) {
    case BEL: MessageBeep(0); return true;
    case BS: Backspace(); return true;
    case SO: receiveFilter.ActiveSet = 1; return true;
    case SI: receiveFilter.ActiveSet = 0; return true;
    default: return false;
    }
}

bool Printable(BYTE b) { return b >= 32 && b <= 126; }
bool Displayable(BYTE b) { return Printable(b) || b == CR || b == LF || b == TAB; }

uint16_t ActiveDesignation() { return receiveFilter.ActiveSet ? receiveFilter.G1 : receiveFilter.G0; }

uint16_t DataByte(BYTE b) {
    if (PerformControl(b)) return Data;
    if (b == ESC) return Escape;
    if (b == IAC) return Command;
    if (Displayable(b)) {
        BYTE c = TranslateLineDrawing(b);
        if (receiveFilter.ShowCodes)
            WriteCode(c);
        else
            PutChar(c);
    }
    return Data;  // NUL, the other controls and 128 to 254 are dropped
}

uint16_t CommandByte(BYTE b) {
    switch (b) {
    case SB: return Subnegotiation;
    case WILL: return WillOption;
    case DO: return DoOption;
    case WONT: case DONT: return SkipOption;
    default: return Data;  // two-byte commands and IAC IAC
    }
}

// Only the terminal type is accepted; every other option is refused.
uint16_t DoOptionByte(BYTE option) {
    if (option == TerminalTypeOption)
        SendReply(WILL, option);
    else
        SendReply(WONT, option);
    return Data;
}

uint16_t WillOptionByte(BYTE option) {
    if (option == EncryptionOption) SendReply(DONT, option);
    return Data;
}

// The byte after IAC SB at bytes[0]; recognises SEND IAC SE only within this
// chunk. Returns how many bytes after it were consumed.
int SubnegotiationBytes(const BYTE* bytes, int remaining) {
    if (bytes[0] == TerminalTypeOption && remaining >= 4 && bytes[1] == TerminalTypeSend && bytes[2] == IAC &&
        bytes[3] == SE) {
        SendBytes(TerminalTypeReply, sizeof TerminalTypeReply);
        return 3;
    }
    return 0;
}

// The index of the first byte from bytes[i] on that is not printable, or
// `count`: sixteen bytes tested at a time where the machine has the
// instructions for it.
int EndOfPrintable(const BYTE* bytes, int i, int count) {
#if defined(__SSE2__)
    // 32 to 126 become -128 to -34 once 96 is added, and nothing else does.
    const __m128i shift = _mm_set1_epi8(96), limit = _mm_set1_epi8(-33);
    for (; i + 16 <= count; i += 16) {
        const __m128i shifted = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)), shift);
        const unsigned printable = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(shifted, limit)));
        if (printable != 0xFFFF) return i + std::countr_one(printable);
    }
#endif
    while (i < count && Printable(bytes[i])) ++i;
    return i;
}

// The printable bytes in Data from bytes[i] on, through the active character
// set onto the screen in one go; returns the index of the first byte after them.
int DisplayPrintable(const BYTE* bytes, int i, int count) {
    const int end = EndOfPrintable(bytes, i, count);
    if (ActiveDesignation() == 1) {
        DisplayChars(bytes + i, end - i);
        return end;
    }
    BYTE translated[128];
    for (int from = i; from < end;) {
        const int n = std::min(end - from, int(sizeof translated));
        for (int k = 0; k < n; ++k) translated[k] = TranslateLineDrawing(bytes[from + k]);
        DisplayChars(translated, n);
        from += n;
    }
    return end;
}

uint16_t EscapeByte(BYTE b) {
    if (PerformControl(b)) return Escape;
    return uint16_t(InterpretByte(b));
}

}  // namespace

void FilterReceived(const BYTE* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        BYTE b = bytes[i];
        if (receiveFilter.ReceiveState == Data && !receiveFilter.ShowCodes && Printable(b)) {
            i = DisplayPrintable(bytes, i, count) - 1;
            continue;
        }
        if (receiveFilter.ShowCodes) WriteCode(b);
        uint16_t& state = receiveFilter.ReceiveState;
        switch (state) {
        case Data: state = DataByte(b); break;
        case Command: state = CommandByte(b); break;
        case DoOption: state = DoOptionByte(b); break;
        case WillOption: state = WillOptionByte(b); break;
        case SkipOption: state = Data; break;
        case Subnegotiation:
            i += SubnegotiationBytes(bytes + i, count - i);
            state = Data;
            break;
        case Escape: state = EscapeByte(b); break;
        default: state = Data; break;
        }
    }
    UpdateWindow(app.mainWindow);
    PlaceCaret();
}

BYTE TranslateLineDrawing(BYTE b) {
    if (ActiveDesignation() == 1) return b;
    unsigned index = unsigned(b - FirstLineDrawing);
    return index < sizeof LineDrawing - 1 ? BYTE(LineDrawing[index]) : b;
}
