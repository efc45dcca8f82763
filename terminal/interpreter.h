// The VT100 escape-sequence interpreter: one byte in, the filter's next state out.
#pragma once
#include <cstdint>

#include "platform/types.h"

enum EscStateValue : uint16_t {
    EscapeStart = 0,
    CsiFirst = 1,
    CsiSecond = 3,
    DesignateG0 = 5,
    DesignateG1 = 6,
    HashCommand = 7,
    CsiMore = 11,
    Intermediate = 13,  // ESC and an intermediate byte: consumed to the final byte
};

struct InterpreterState {
    uint16_t EscState = EscapeStart;
    uint16_t param1 = 0;  // first numeric parameter, modulo 65536
    uint16_t param2 = 0;  // second numeric parameter
};
extern InterpreterState interpreter;

inline constexpr BYTE IdentifyReply[7] = {0x1B, 0x5B, 0x3F, 0x31, 0x3B, 0x37, 0x63};

// Returns 100 while the sequence goes on, 0 when it is finished.
int InterpretByte(BYTE b);
