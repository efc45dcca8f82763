// The Telnet receive filter: commands and option replies, the controls it
// performs itself, escape sequences to the interpreter, text to the screen.
#pragma once
#include <cstdint>

#include "platform/types.h"

enum ReceiveStateValue : uint16_t {
    Data = 0,
    Command = 1,
    DoOption = 2,
    WillOption = 3,
    SkipOption = 4,
    Subnegotiation = 5,
    Escape = 100,
};

struct ReceiveFilterState {
    uint16_t ReceiveState = Data;
    uint16_t ShowCodes = 0;  // diagnostic: write the decimal code of every byte
    uint16_t G0 = 1;         // designation of G0: 1 text set, other values line drawing
    uint16_t G1 = 2;         // designation of G1
    uint16_t ActiveSet = 0;  // the designation in use: 0 refers to G0, 1 to G1
};
extern ReceiveFilterState receiveFilter;

void FilterReceived(const BYTE* bytes, int count);
BYTE TranslateLineDrawing(BYTE b);
