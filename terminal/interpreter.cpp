// The VT100 escape-sequence interpreter. The filter hands it every byte after
// an ESC; it answers Escape (100) while the sequence goes on and Data (0) once
// it is finished. Each case calls the screen and edit operations, which keep
// the cursor and counts within their limits.
#include "terminal/interpreter.h"

#include "net/connection.h"
#include "platform/user.h"
#include "telnet/filter.h"
#include "terminal/edit.h"
#include "terminal/screen.h"

InterpreterState interpreter;

namespace {

constexpr BYTE Esc = 0x1B;

int Continue(EscStateValue next) {
    interpreter.EscState = next;
    return Escape;
}

int Finish() {
    interpreter = {};
    return Data;
}

bool IsDigit(BYTE b) { return b >= '0' && b <= '9'; }

// Space to '/': the bytes between ESC and the final byte of a sequence.
bool IsIntermediate(BYTE b) { return b >= 0x20 && b <= 0x2F; }

// Parameters are kept modulo 65536.
void AddDigit(uint16_t& parameter, BYTE digit) { parameter = uint16_t(parameter * 10 + (digit - '0')); }

// The count or position of a sequence: its parameter, or 1 when that is 0.
int OrOne(uint16_t parameter) { return parameter ? parameter : 1; }

// The byte after ESC.
int EscapeStartByte(BYTE b) {
    switch (b) {
    case '[': return Continue(CsiFirst);
    case '(': return Continue(DesignateG0);
    case ')': return Continue(DesignateG1);
    case '#': return Continue(HashCommand);
    case '7':  // DECSC: save cursor (column and row only)
        terminal.savedColumn = int16_t(GetColumn());
        terminal.savedRow = int16_t(GetRow());
        terminal.pendingWrap = 0;
        break;
    case '8':  // DECRC: restore cursor, without scrolling
        SetColumn(terminal.savedColumn);
        SetRow(terminal.savedRow);
        break;
    case 'D': MoveToRow(GetRow() + 1); break;  // IND: index
    case 'E':                                   // NEL: next line
        SetColumn(0);
        MoveToRow(GetRow() + 1);
        break;
    case 'M': MoveToRow(GetRow() - 1); break;  // RI: reverse index
    case 'Z': SendBytes(IdentifyReply, sizeof IdentifyReply); break;  // DECID: identify
    case '=': break;  // DECKPAM: keypad application mode, no effect
    case '>': break;  // DECKPNM: keypad numeric mode, no effect
    default:
        // Designations and modes of later terminals (ESC * B, ESC SP F): the
        // whole sequence is consumed without effect.
        if (IsIntermediate(b)) return Continue(Intermediate);
        break;
    }
    return Finish();
}

// After ESC [ with at most one parameter.
int CsiFirstByte(BYTE b) {
    uint16_t p = interpreter.param1;
    int n = OrOne(p);
    if (IsDigit(b)) {
        AddDigit(interpreter.param1, b);
        return Continue(CsiFirst);
    }
    switch (b) {
    case ';': return Continue(CsiSecond);
    case '?': return Continue(CsiFirst);  // private marker, ignored
    case 'A': MoveWithinMargins(GetRow() - n); break;  // CUU: cursor up
    case 'B': MoveWithinMargins(GetRow() + n); break;  // CUD: cursor down
    case 'C': SetColumn(GetColumn() + n); break;       // CUF: cursor forward
    case 'D': SetColumn(GetColumn() - n); break;       // CUB: cursor backward
    case 'H': case 'f':                                // CUP: row only, column 1
        SetRow(n - 1);
        SetColumn(0);
        break;
    case 'J': EraseDisplay(p); break;                  // ED: erase in display
    case 'K': EraseLine(p); break;                     // EL: erase in line
    case 'L': InsertLines(int16_t(p)); break;          // IL: insert lines
    case 'M':                                          // DL: delete lines
        DeleteLines(int16_t(p));
        RepaintAll();
        break;
    case 'P': DeleteChars(int16_t(p)); break;          // DCH: delete characters
    case 'h': if (p == 1) terminal.cursorKeyMode = 1; break;  // SM ?1: application cursor keys
    case 'l': if (p == 1) terminal.cursorKeyMode = 0; break;  // RM ?1: normal cursor keys
    case 'm': SetRendition(p); break;                  // SGR
    case 'r': SetScrollRegion(p, 0); break;            // DECSTBM: from the given row to row 24
    default: break;
    }
    return Finish();
}

// After the first ;.
int CsiSecondByte(BYTE b) {
    if (IsDigit(b)) {
        AddDigit(interpreter.param2, b);
        return Continue(CsiSecond);
    }
    switch (b) {
    case ';': return Continue(CsiMore);
    case 'H': case 'f':  // CUP: row and column
        SetRow(OrOne(interpreter.param1) - 1);
        SetColumn(OrOne(interpreter.param2) - 1);
        break;
    case 'm': SetRendition(interpreter.param1); break;  // SGR: the first parameter decides
    case 'r': SetScrollRegion(interpreter.param1, interpreter.param2); break;  // DECSTBM
    default: break;
    }
    return Finish();
}

// After the second ;: only a rendition survives, decided by its first parameter.
int CsiMoreByte(BYTE b) {
    if (IsDigit(b) || b == ';') return Continue(CsiMore);
    if (b == 'm') SetRendition(interpreter.param1);
    return Finish();
}

// ESC ( or ESC ) followed by the set's name.
int DesignateByte(uint16_t& designation, BYTE b) {
    switch (b) {
    case '1': case 'A': case 'B': designation = 1; break;  // text set
    case '0': case '2': designation = 2; break;            // line-drawing set
    default: break;
    }
    return Finish();
}

// After ESC and an intermediate byte: further intermediates, then the final byte.
int IntermediateByte(BYTE b) {
    if (IsIntermediate(b)) return Continue(Intermediate);
    return Finish();
}

// ESC #.
int HashCommandByte(BYTE b) {
    if (b == '8') AlignmentFill();  // DECALN: screen alignment
    return Finish();
}

}  // namespace

int InterpretByte(BYTE b) {
    if (b == Esc) {  // abandons any sequence in progress and opens a new one
        interpreter = {};
        return Escape;
    }
    switch (interpreter.EscState) {
    case EscapeStart: return EscapeStartByte(b);
    case CsiFirst: return CsiFirstByte(b);
    case CsiSecond: return CsiSecondByte(b);
    case CsiMore: return CsiMoreByte(b);
    case DesignateG0: return DesignateByte(receiveFilter.G0, b);
    case DesignateG1: return DesignateByte(receiveFilter.G1, b);
    case HashCommand: return HashCommandByte(b);
    case Intermediate: return IntermediateByte(b);
    default:
        MessageBox(nullptr, "Unknown state", "error", MB_OK);
        return Finish();
    }
}
