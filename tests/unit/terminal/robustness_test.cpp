// Random received data keeps the cursor, the region and the cells within their
// limits: bytes drawn from what sequences are made of, in chunks of 1 to 100.
#include <cstdio>
#include <random>
#include <string>

#include "print/print.h"
#include "settings/settings.h"
#include "telnet/filter.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"

namespace {

using RobustnessTest = TerminalTest;

// Mostly the bytes that steer the filter and the interpreter, some of any value.
BYTE RandomByte(std::mt19937& random) {
    // A byte listed several times is drawn more often: ESC and [ stand here three times and 9 four
    // times, so control sequences begin often and parameters can grow large.
    static const std::string steering = "\x1b\x1b\x1b[[[;;??0123456789999ABCDHfJKLMPhlmrZ78EM()#*+=>\r\n\t\b\a\x0e\x0f"
                                        "\xff\xfd\xfb\xfc\xfe\xfa\xf0\x18\x01 lqkxyz";
    std::uniform_int_distribution<int> pick(0, 3);
    // One draw in four takes any value from 0 to 255; the other three come from the steering
    // string.
    if (pick(random) == 0) return BYTE(std::uniform_int_distribution<int>(0, 255)(random));
    return BYTE(steering[std::uniform_int_distribution<size_t>(0, steering.size() - 1)(random)]);
}

void ExpectWithinLimits(const std::string& where) {
    ASSERT_GE(terminal.column, 0) << where;
    ASSERT_LE(terminal.column, 79) << where;
    ASSERT_GE(terminal.row, 0) << where;
    ASSERT_LE(terminal.row, 23) << where;
    ASSERT_GE(terminal.regionTop, 1) << where;
    ASSERT_LE(terminal.regionTop, 24) << where;
    ASSERT_GE(terminal.regionBottom, 1) << where;
    ASSERT_LE(terminal.regionBottom, 24) << where;
    // Renditions replace each other instead of adding up: bold (1) and reverse (4) together as 5
    // would fail.
    ASSERT_TRUE(terminal.attribute == 0 || terminal.attribute == 1 || terminal.attribute == 4) << where;
    ASSERT_TRUE(!terminal.pendingWrap || (terminal.column == 79 && settings.wrap)) << where;
    ASSERT_TRUE(receiveFilter.ReceiveState <= Subnegotiation || receiveFilter.ReceiveState == Escape) << where;
}

TEST_F(RobustnessTest, RandomChunksKeepEveryLimit) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Reset();
        std::mt19937 random(seed);
        std::FILE* spool = std::tmpfile();
        printCapture.active = 1;
        printCapture.spool = spool;
        // Odd seeds wrap, and every fifth seed shows codes: 5 and 15 combine both, 10 and 20 show
        // codes without wrap.
        settings.wrap = seed % 2;
        receiveFilter.ShowCodes = seed % 5 == 0;
        for (int chunk = 0; chunk < 200; ++chunk) {
            BYTE bytes[100];
            int count = std::uniform_int_distribution<int>(1, 100)(random);
            for (int i = 0; i < count; ++i) bytes[i] = RandomByte(random);
            FilterReceived(bytes, count);
            Sent();  // keep the socket drained
            ExpectWithinLimits("seed " + std::to_string(seed) + ", chunk " + std::to_string(chunk));
            if (HasFatalFailure()) break;
        }
        // Goes through the history lines as well as the live rows, since scrolling carries
        // attributes there.
        for (int line = 0; line < BufferLines; ++line)
            for (int c = 0; c < ScreenColumns; ++c) {
                BYTE a = LineAttrs(line)[c];
                ASSERT_TRUE(a == 0 || a == 1 || a == 4) << "seed " << seed << ", line " << line;
            }
        std::fclose(spool);
        // Drops the pointer to the spool just closed before the next seed's Reset.
        printCapture = {};
    }
}

}  // namespace
