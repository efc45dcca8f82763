// Against a real Telnet server: inetutils telnetd on 127.0.0.1, started through
// socat with a shell in place of the login program.
#include <gtest/gtest.h>

#include <string>

#include "platform/headless.h"
#include "settings/settings.h"
#include "shell/app.h"
#include "tests/support/process.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"
#include "tests/support/tcp_listener.h"

namespace {

// The server is optional on a test machine: SetUp looks for this path and skips the tests when it
// is not an executable file.
constexpr const char* Telnetd = "/usr/sbin/telnetd";

class RealTelnetServer : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so the test body is not run, but TearDown still is.
        if (!FileIsExecutable(Telnetd)) GTEST_SKIP() << "inetutils-telnetd is not installed";
        home = ResetProgramState();
        port = UnusedPort();
        // WaitForListener probes by connecting, which uses up one accept. With fork, socat serves
        // each connection in a child and goes on listening, so the program can still connect after
        // the probe.
        ASSERT_TRUE(server.Start({"socat", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
                                  std::string("EXEC:") + Telnetd + " -h -E /bin/sh,nofork"}));
        ASSERT_TRUE(WaitForListener(port, 5000));
    }
    void TearDown() override {
        server.Stop();
        ResetProgramState();
    }

    // Types the command once the shell has printed something after the banners.
    void RunSession(std::string* screenAtEnd) {
        ProgramDriver driver;
        // The banners take rows 0 to 3, so text in row 4 comes from the host. The echoed command
        // reads "$TERM"-ok, so vt100-ok shows only once the shell has expanded the variable.
        driver.When([] { return !ScreenRowText(4).empty(); }, [] { headless::TypeText("echo \"$TERM\"-ok\r"); })
            .When([] { return ScreenShows("vt100-ok"); },
                  [screenAtEnd] {
                      // Copied before exit is typed; the text stays empty when this step is never
                      // reached.
                      for (int row = 0; row < 24; ++row) *screenAtEnd += ScreenRowText(row) + "\n";
                      headless::TypeText("exit\r");
                  });
        exitCode = RunOrvandale({"127.0.0.1", std::to_string(port)});
        finished = driver.Finished();
    }

    std::string home;
    unsigned short port = 0;
    ChildProcess server;
    int exitCode = -1;
    bool finished = false;
};

TEST_F(RealTelnetServer, TerminalTypeReachesTheShellAndExitEndsTheProgram) {
    std::string screen;
    RunSession(&screen);
    EXPECT_TRUE(finished) << screen;
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(screen.find("vt100-ok"), std::string::npos) << screen;
    const auto& boxes = headless::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Connection closed");
}

TEST_F(RealTelnetServer, AutoExitEndsWithoutTheMessage) {
    // SetUp's reset has to come first, as it yields the home that the settings path is built from.
    WriteFile(SettingsPath(home), "[Settings]\nautoexit=1\n");
    std::string screen;
    RunSession(&screen);
    EXPECT_TRUE(finished) << screen;
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

}  // namespace
