// Hosts that ask without reading: the program stops reading once it owes the
// host a mebibyte of answers, so its memory stays flat, the window stays live,
// and everything owed arrives in order once the host reads again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/connection.h"
#include "platform/headless.h"
#include "resources/ids.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "terminal/display.h"
#include "tests/support/loopback_server.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"

namespace {

constexpr size_t OneRead = 100;  // the most bytes one read takes
constexpr int HoldMs = 1500;     // how long the host goes on not reading once the program holds
constexpr int TimeoutMs = 60000;
constexpr int HostReceiveBuffer = 65536;  // so the sockets hold at most the program's send buffer and this

// A host's request and the program's answer to it; the n-th request of a
// flood may differ from the others so that the order of the answers shows.
struct RequestKind {
    const char* name;
    size_t requests;   // enough that the answers are more than the sockets and the mark hold
    std::string (*request)(size_t n);
    std::string (*answer)(size_t n);
    size_t requestSize;
    size_t answerSize;
};

constexpr char IAC = char(0xFF), DO = char(0xFD), WILL = char(0xFB), WONT = char(0xFC), ESC = 0x1B;

char OptionOf(size_t n) { return char(n % 256); }

void PrintTo(const RequestKind& kind, std::ostream* out) { *out << kind.name; }

const RequestKind requestKinds[] = {
    {"IacDoCountingUp", 3'000'000, [](size_t n) { return std::string{IAC, DO, OptionOf(n)}; },
     [](size_t n) { return std::string{IAC, OptionOf(n) == 24 ? WILL : WONT, OptionOf(n)}; }, 3, 3},
    {"EscZ", 1'200'000, [](size_t) { return std::string{ESC, 'Z'}; },
     [](size_t) { return std::string("\x1b[?1;7c"); }, 2, 7},
};

// Sends `count` requests; false when the program went before it had them all.
bool SendRequests(ServerSession& s, const RequestKind& kind, size_t count) {
    std::string block;
    for (size_t n = 0; n < count;) {
        block.clear();
        for (; n < count && block.size() < 16384; ++n) block += kind.request(n);
        if (!s.Send(block)) return false;
    }
    return true;
}

std::string Answers(const RequestKind& kind) {
    std::string answers;
    answers.reserve(kind.requests * kind.answerSize);
    for (size_t n = 0; n < kind.requests; ++n) answers += kind.answer(n);
    return answers;
}

// Whether `received` is every answer in order with `keys` together somewhere between them.
::testing::AssertionResult AnswersWithKeys(const std::string& received, const std::string& answers,
                                           const std::string& keys) {
    if (received.size() != answers.size() + keys.size())
        return ::testing::AssertionFailure()
               << received.size() << " bytes arrived, " << answers.size() + keys.size() << " expected";
    const size_t at = size_t(std::mismatch(answers.begin(), answers.end(), received.begin()).first - answers.begin());
    if (received.compare(at, keys.size(), keys) != 0 || received.compare(at + keys.size(), std::string::npos, answers, at) != 0)
        return ::testing::AssertionFailure() << "answers and keys differ from byte " << at << " on";
    return ::testing::AssertionSuccess();
}

class HostileHost : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

class Flood : public HostileHost, public ::testing::WithParamInterface<RequestKind> {};

// Owed bytes never grow past the high-water mark, one read's answers and the keys.
// Meanwhile the window works: a selection is copied, Setup opens and closes,
// the scroll bar pages back and keys are typed. Then the host reads, gets
// every answer in order with the keys among them, and closes.
TEST_P(Flood, IsHeldBackUntilTheHostReads) {
    const RequestKind& kind = GetParam();
    const std::string keys = "ab\x1b[A";
    const std::string answers = Answers(kind);
    std::atomic<bool> startReading = false;
    LoopbackServer server(LoopbackServer::V4, HostReceiveBuffer);
    server.Run([&](ServerSession& s) {
        std::thread sender([&] { SendRequests(s, kind, kind.requests); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
        while (!startReading && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        while (s.Received().size() < answers.size() + keys.size() && std::chrono::steady_clock::now() < deadline)
            s.ReadUntilClosed(100);
        sender.join();
    });
    std::vector<std::string> dialogs;
    headless::SetDialogHandler([&](const char* name, HWND dialog) {
        if (std::string(name) != "SETUP") return;
        dialogs.push_back(name);
        headless::ClickButton(dialog, IdCancel);
    });

    size_t mostOwed = 0;
    int viewTopWhileHeld = 0;
    std::string copied;
    std::chrono::steady_clock::time_point heldSince;
    ProgramDriver driver;
    driver.EveryTick([&] { mostOwed = std::max(mostOwed, connection.pendingOutput.size()); })
        .When([&] { return connection.pendingOutput.size() >= OutputHighWater; },
              [&] {
                  heldSince = std::chrono::steady_clock::now();
                  // The first row (the banner) selected with the mouse and copied.
                  headless::Mouse(app.mainWindow, WM_LBUTTONDOWN, 0, 0);
                  headless::Mouse(app.mainWindow, WM_MOUSEMOVE, 18 * terminalFonts.cellWidth - 1, 0);
                  headless::Mouse(app.mainWindow, WM_LBUTTONUP, 18 * terminalFonts.cellWidth - 1, 0);
                  headless::ChooseMenuCommand(app.mainWindow, CmdCopy);
                  headless::ChooseMenuCommand(app.mainWindow, CmdSetupDialog);
              })
        .Then([&] {
            copied = headless::ClipboardText();
            headless::Scroll(app.mainWindow, SB_PAGEUP);
            viewTopWhileHeld = display.viewTop;
            headless::TypeText("ab");
            headless::PressKey(VK_UP);
        })
        .When([&] { return std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(HoldMs); },
              [&] { startReading = true; });

    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    const std::string received = server.Join();

    EXPECT_TRUE(startReading) << "the program never owed " << OutputHighWater << " bytes";
    // The read that reached the mark answered what it held; the keys came on top.
    const size_t oneReadsAnswers = (OneRead / kind.requestSize + 1) * kind.answerSize;
    EXPECT_LE(mostOwed, OutputHighWater + oneReadsAnswers + keys.size()) << "bytes owed to a host that does not read";
    EXPECT_EQ(copied, "Orvandale v0.9.0.2\r\n");
    EXPECT_EQ(dialogs, std::vector<std::string>{"SETUP"});
    EXPECT_LT(viewTopWhileHeld, LiveViewTop) << "the scroll bar did not page back while reading was held";
    EXPECT_TRUE(AnswersWithKeys(received, answers, keys));
}

INSTANTIATE_TEST_SUITE_P(HostileHost, Flood, ::testing::ValuesIn(requestKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Exit while reading is held ends the program at once, whatever it still owes;
// the host, blocked in sending all the while, sees the connection go.
TEST_F(HostileHost, ExitEndsAtOnceWhileReadingIsHeld) {
    constexpr size_t Endless = 100'000'000;  // more than the program takes before Exit
    std::atomic<bool> clientGone = false;
    LoopbackServer server(LoopbackServer::V4, HostReceiveBuffer);
    server.Run([&](ServerSession& s) { clientGone = !SendRequests(s, requestKinds[0], Endless); });
    ProgramDriver driver;
    driver.When([] { return connection.readsHeld; }, [] { headless::PressKey('X', headless::Alt); });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    EXPECT_TRUE(driver.Finished());
    server.Join();
    EXPECT_TRUE(clientGone);
}

}  // namespace
