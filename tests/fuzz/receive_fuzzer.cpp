// libFuzzer target of the receive path: the filter, the interpreter and the
// screen buffer, with the real terminal window on the headless backend so that
// every chunk is painted, and now and then rasterised as a frame would be.
//
// Input: one byte of options, one byte for the view and the ring's first
// slot, then chunks, each a length byte (1 + its value modulo 100 bytes follow;
// a value of 224 or more also rasterises the window after the chunk) and its
// bytes. After every chunk the cursor, pending wrap, region, view, ring,
// rendition and both state machines must be within their limits; at the end
// every attribute in the buffer must be 0, 1 or 4.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "net/connection.h"
#include "platform/core/surface.h"
#include "platform/core/window_internal.h"
#include "platform/headless.h"
#include "print/print.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "terminal/display.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"
#include "tests/fuzz/fuzz_terminal.h"
#include "tests/fuzz/invariant.h"

namespace {

// Option bits of the first byte.
constexpr uint8_t OptWrap = 1;
constexpr uint8_t OptShowCodes = 2;
constexpr uint8_t OptCapture = 4;
constexpr uint8_t OptHistoryView = 8;  // paint from a line of the history, chosen by the second byte

constexpr int MaxChunk = 100;
constexpr uint8_t RasteriseFrom = 224;

std::FILE* captureSpool = nullptr;
char configHome[] = "/tmp/orvandale-fuzz-XXXXXX";  // empty settings folder, removed at exit

bool ValidAttribute(unsigned a) { return a == AttrNormal || a == AttrBold || a == AttrReverse; }

bool ValidReceiveState(unsigned s) { return s <= Subnegotiation || s == Escape; }

bool ValidEscState(unsigned s) {
    switch (s) {
    case EscapeStart: case CsiFirst: case CsiSecond: case DesignateG0: case DesignateG1: case HashCommand:
    case CsiMore: case Intermediate:
        return true;
    default:
        return false;
    }
}

void CheckInvariants() {
    Require(terminal.column >= 0 && terminal.column <= 79, "column in 0..79", terminal.column);
    Require(terminal.row >= 0 && terminal.row <= 23, "row in 0..23", terminal.row);
    Require(terminal.regionTop >= 1 && terminal.regionTop <= 24, "regionTop in 1..24", terminal.regionTop);
    Require(terminal.regionBottom >= 1 && terminal.regionBottom <= 24, "regionBottom in 1..24",
            terminal.regionBottom);
    Require(display.viewTop >= 1 && display.viewTop <= LiveViewTop, "viewTop in 1..275", display.viewTop);
    Require(lineRing.origin >= 0 && lineRing.origin < RingLines, "ring origin in 0..298", lineRing.origin);
    Require(ValidAttribute(terminal.attribute), "attribute in {0,1,4}", terminal.attribute);
    // A pending wrap waits only on column 79, and only with wrap on.
    Require(terminal.pendingWrap <= 1, "pendingWrap 0 or 1", terminal.pendingWrap);
    Require(!terminal.pendingWrap || (terminal.column == 79 && settings.wrap), "pending wrap on column 79 with wrap on",
            terminal.column);
    Require(ValidReceiveState(receiveFilter.ReceiveState), "receive state valid", receiveFilter.ReceiveState);
    Require(ValidEscState(interpreter.EscState), "escape state valid", interpreter.EscState);
    // A finished sequence leaves the interpreter at its start for the next ESC.
    Require(receiveFilter.ReceiveState == Escape || interpreter.EscState == EscapeStart,
            "escape state at its start outside a sequence", interpreter.EscState);
    Require(headless::MessageBoxes().empty(), "no message box from the receive path",
            long(headless::MessageBoxes().size()));
}

void CheckBuffer() {
    for (int line = 0; line < BufferLines; ++line)
        for (int c = 0; c < ScreenColumns; ++c)
            Require(ValidAttribute(LineAttrs(line)[c]), "buffer attribute in {0,1,4}",
                    line * ScreenColumns + c);
}

void ResetRecords(uint8_t options, uint8_t view) {
    terminal = {};
    interpreter = {};
    receiveFilter = {};
    receiveFilter.ShowCodes = (options & OptShowCodes) ? 1 : 0;
    settings.wrap = (options & OptWrap) ? 1 : 0;
    display.viewTop = (options & OptHistoryView) ? 1 + view * (LiveViewTop - 1) / 255 : LiveViewTop;
    lineRing.origin = view;  // wherever the ring was left, its seam among the history or the live rows
    printCapture = {};
    if (options & OptCapture) {
        std::rewind(captureSpool);
        (void)ftruncate(fileno(captureSpool), 0);
        printCapture.active = 1;
        printCapture.spool = captureSpool;
    }
    connection.pendingOutput.clear();
    ClearScreenBuffer();
    InvalidateRect(app.mainWindow, nullptr, TRUE);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    StartFuzzedTerminal(configHome);
    connection.socket = INVALID_SOCKET;  // replies fail quietly, as to a host that is gone
    captureSpool = std::tmpfile();
    if (!captureSpool) std::abort();
    std::atexit([] { EndFuzzedTerminal(configHome); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    ResetRecords(data[0], data[1]);
    size_t at = 2;
    while (at < size) {
        const uint8_t lengthByte = data[at++];
        const size_t length = std::min<size_t>(size_t(1 + lengthByte % MaxChunk), size - at);
        if (length == 0) break;
        FilterReceived(data + at, int(length));
        at += length;
        CheckInvariants();
        if (lengthByte >= RasteriseFrom) RasterizeSurface(core::Live(app.mainWindow)->surface, 1);
    }
    CheckBuffer();
    printCapture = {};
    display.viewTop = LiveViewTop;
    return 0;
}
