// The host's echo of what the user sends is presented at once, not at the next
// display frame; the host's other output, and the program's own answers to it,
// keep waiting for the frame. The headless backend counts the presents that a
// display would have made at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "net/connection.h"
#include "platform/headless.h"
#include "resources/ids.h"
#include "shell/app.h"
#include "tests/support/loopback_server.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"

namespace {

class Echo : public ::testing::Test {
protected:
    void SetUp() override { ResetProgramState(); }
    void TearDown() override { ResetProgramState(); }
};

int Prompt() { return headless::PromptPresents(app.mainWindow); }

// What the user does to send bytes, and the bytes the host then gets.
struct UserSend {
    const char* name;
    std::function<void()> act;
    std::string sent;
};

void PrintTo(const UserSend& send, std::ostream* out) { *out << send.name; }

class EchoOfUserSend : public Echo, public ::testing::WithParamInterface<UserSend> {};

const UserSend userSends[] = {
    {"TypedKey", [] { headless::TypeText("k"); }, "k"},
    {"PasteFromTheMenu",
     [] {
         headless::SetClipboardText("pasted");
         headless::ChooseMenuCommand(app.mainWindow, CmdPaste);
     },
     "pasted"},
    {"PasteFromThePopupMenu",
     [] {
         headless::SetClipboardText("popped");
         headless::SetPopupMenuHandler([](HMENU, POINT) -> UINT { return CmdPaste; });
         headless::Mouse(app.mainWindow, WM_RBUTTONDOWN, 10, 10);
     },
     "popped"},
};

// Output and the answer to ESC Z present at the frame; after the user's send the
// echo presents at once; once the echo window has passed, output waits again.
TEST_P(EchoOfUserSend, PresentsTheEchoAtOnceAndNothingElse) {
    const UserSend& send = GetParam();
    const BYTE marker = 1, last = 2;  // bytes the program sends outside the user's turn
    LoopbackServer server;
    server.Run([&](ServerSession& s) {
        s.Send("\x1bZ");
        s.Expect("\x1b[?1;7c");
        s.Send("ready\r\n");
        s.Expect(send.sent);
        s.Send("echoed\r\n");
        s.Expect(std::string(1, char(marker)));
        s.Send("later\r\n");
        s.Expect(std::string(1, char(last)));  // seen: the host may close
    });
    int beforeSend = -1, atEcho = -1, atLater = -1;
    ProgramDriver driver;
    driver.When([] { return ScreenShows("ready"); },
                [&] {
                    beforeSend = Prompt();
                    send.act();
                })
        .When([] { return ScreenShows("echoed"); },
              [&] {
                  atEcho = Prompt();
                  headless::AdvanceClock(1000);  // well past the echo window
                  SendBytes(&marker, 1);
              })
        .When([] { return ScreenShows("later"); },
              [&] {
                  atLater = Prompt();
                  SendBytes(&last, 1);
              });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    server.Join();
    EXPECT_TRUE(driver.Finished());
    EXPECT_EQ(beforeSend, 0);
    EXPECT_GT(atEcho, 0);
    EXPECT_EQ(atLater, atEcho);
}

INSTANTIATE_TEST_SUITE_P(Sends, EchoOfUserSend, ::testing::ValuesIn(userSends),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
