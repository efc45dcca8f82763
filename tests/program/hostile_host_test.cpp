// Hosts that ask without reading: the program stops reading once it owes the
// host a mebibyte of answers, so its memory stays flat, the window stays live,
// and everything owed arrives in order once the host reads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "net/connection.h"
#include "platform/headless.h"
#include "resources/ids.h"
#include "shell/app.h"
#include "terminal/display.h"
#include "tests/support/loopback_server.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"

namespace {

constexpr size_t HighWater = 1 << 20;      // bytes owed at which reading stops
constexpr size_t OneReadsAnswers = 102;    // what one read of 100 bytes of IAC DO can ask for
constexpr size_t Requests = 3'000'000;     // IAC DO o, o counting up: 9 MB, more than the sockets hold
constexpr int HoldMs = 1500;               // how long the host goes on not reading once the program holds
constexpr int TimeoutMs = 60000;

constexpr char IAC = char(0xFF), DO = char(0xFD), WILL = char(0xFB), WONT = char(0xFC);

char OptionOf(size_t request) { return char(request % 256); }

std::string Answer(char option) { return {IAC, option == 24 ? WILL : WONT, option}; }

// The host's requests, a block at a time, sent until all are out or the program has gone.
void SendRequests(ServerSession& s) {
    std::string block;
    for (size_t i = 0; i < Requests;) {
        block.clear();
        for (; i < Requests && block.size() < 3 * 4096; ++i) block += {IAC, DO, OptionOf(i)};
        if (!s.Send(block)) return;
    }
}

// What a program that answered every request and had `keys` typed somewhere
// between two answers sent: the keys are taken out and returned, and the
// answers must be those of the requests, in order.
struct Delivered {
    size_t answersInOrder = 0;  // answers matching the requests, counted from the first
    size_t answers = 0;
    std::string keys;
    bool keysTogether = true;   // the keys lie between two answers, not scattered
};

Delivered Split(const std::string& received) {
    Delivered d;
    bool inOrder = true;
    size_t keysAt = std::string::npos;
    for (size_t i = 0; i < received.size();) {
        if (received[i] != IAC) {
            if (keysAt != std::string::npos && keysAt != d.answers) d.keysTogether = false;
            keysAt = d.answers;
            d.keys += received[i++];
            continue;
        }
        inOrder = inOrder && received.compare(i, 3, Answer(OptionOf(d.answers))) == 0;
        if (inOrder) ++d.answersInOrder;
        ++d.answers;
        i += 3;
    }
    return d;
}

class HostileHost : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

// Owed answers never grow past the high-water mark and one read's answers;
// keys typed and the scroll-back used meanwhile; then the host reads and gets
// every answer in order with the keys among them, and closes.
TEST_F(HostileHost, FloodOfRequestsIsHeldBackUntilTheHostReads) {
    std::atomic<bool> startReading = false;
    LoopbackServer server;
    server.Run([&](ServerSession& s) {
        std::thread sender([&] { SendRequests(s); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (!startReading && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const size_t expected = 3 * Requests + 5;  // the answers and "ab" ESC [ A
        while (s.Received().size() < expected && std::chrono::steady_clock::now() < deadline) s.ReadUntilClosed(100);
        sender.join();
    });

    size_t mostOwed = 0;
    int viewTopWhileHeld = 0;
    std::chrono::steady_clock::time_point heldSince;
    ProgramDriver driver;
    auto owed = [] { return connection.pendingOutput.size(); };
    auto watch = [&] {
        mostOwed = std::max(mostOwed, owed());
        return true;
    };
    driver
        .When([&] { return watch() && owed() >= HighWater; },
              [&] {
                  heldSince = std::chrono::steady_clock::now();
                  headless::Scroll(app.mainWindow, SB_PAGEUP);
                  viewTopWhileHeld = display.viewTop;
                  headless::TypeText("ab");
                  headless::PressKey(VK_UP);
              })
        .When([&] { return watch() && std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(HoldMs); },
              [&] { startReading = true; });
    // Sampled on every tick until the end, through the driver's last step.
    driver.When([&] { return !watch(); }, [] {});

    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    const std::string received = server.Join();

    EXPECT_TRUE(startReading) << "the program never owed " << HighWater << " bytes";
    EXPECT_LE(mostOwed, HighWater + OneReadsAnswers) << "bytes owed to a host that does not read";
    EXPECT_LT(viewTopWhileHeld, LiveViewTop) << "the scroll bar did not page back while reading was held";
    const Delivered d = Split(received);
    EXPECT_EQ(d.answers, Requests);
    EXPECT_EQ(d.answersInOrder, Requests) << "answers lost or out of order";
    EXPECT_EQ(d.keys, "ab\x1b[A");
    EXPECT_TRUE(d.keysTogether);
}

// Exit while reading is held ends the program at once, whatever it still owes.
TEST_F(HostileHost, ExitEndsAtOnceWhileReadingIsHeld) {
    std::atomic<bool> clientGone = false;
    LoopbackServer server;
    server.Run([&](ServerSession& s) {
        SendRequests(s);
        s.ReadUntilClosed(TimeoutMs);
        clientGone = true;
    });
    ProgramDriver driver;
    driver.When([] { return connection.pendingOutput.size() >= HighWater; },
                [] { headless::PressKey('X', headless::Alt); });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    EXPECT_TRUE(driver.Finished());
    server.Join();
    EXPECT_TRUE(clientGone);
}

}  // namespace
