// Real programs under a pseudo-terminal with TERM=vt100, on a loopback host:
// what they write is recorded once, then replayed to Orvandale through its real
// connection and to tmux. After every step of the run both show the same rows
// and the same cursor.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "terminal/screen.h"
#include "tests/support/loopback_server.h"
#include "tests/support/process.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"
#include "tests/support/pty_recording.h"
#include "tests/support/tmux_screen.h"

namespace {

constexpr const char* ClearScreen = "\x1b[H\x1b[2J";  // both start from a blank screen, not from the banners
const std::string DoTerminalType = "\xff\xfd\x18";  // answered in turn: all before it has been shown
const std::string WillTerminalType = "\xff\xfb\x18";
constexpr int StepLimitMs = 20000;

// Telnet doubles a data byte 255.
std::string TelnetData(const std::string& bytes) {
    std::string data;
    for (char b : bytes) {
        data += b;
        if (b == '\xff') data += b;
    }
    return data;
}

std::string Repeat(const std::string& text, int n) {
    std::string out;
    while (n-- > 0) out += text;
    return out;
}

std::string Describe(const PeerScreen& screen) {
    std::ostringstream out;
    for (size_t r = 0; r < screen.rows.size(); ++r) out << (r < 10 ? " " : "") << r << "|" << screen.rows[r] << "\n";
    out << "cursor row " << screen.row << ", column " << screen.column;
    return out.str();
}

// Orvandale's screen as tmux's is read: a column of 80 while a wrap is pending.
PeerScreen OrvandaleScreen() {
    PeerScreen screen;
    for (int r = 0; r < ScreenRows; ++r) screen.rows.push_back(ScreenRowText(r));
    screen.row = terminal.row;
    screen.column = terminal.column + (terminal.pendingWrap ? 1 : 0);
    return screen;
}

// Replays the recording to the real program: the host sends it step by step,
// each step followed by DO TERMINAL-TYPE; once the reply is back the screen is
// read on the program's thread, then the next step goes.
std::vector<PeerScreen> ReplayToOrvandale(const PtyRecording& recording, const std::string& home) {
    WriteFile(SettingsPath(home), "[Settings]\nwrap=1\nAutoExit=1\n");
    std::vector<PeerScreen> screens;
    std::atomic<int> shownSteps = 0, readSteps = 0;
    const int steps = int(recording.quiet.size());
    LoopbackServer server;
    server.Run([&](ServerSession& s) {
        size_t sent = 0;
        std::string replies;
        for (int step = 0; step < steps; ++step) {
            const size_t end = recording.quiet[size_t(step)];
            s.Send((step == 0 ? ClearScreen : "") + TelnetData(recording.output.substr(sent, end - sent)) +
                   DoTerminalType);
            sent = end;
            replies += WillTerminalType;
            if (!s.Expect(replies, StepLimitMs)) return;
            shownSteps = step + 1;
            WaitFor([&] { return readSteps >= step + 1; }, StepLimitMs, 5);
        }
    });
    ProgramDriver driver;
    for (int step = 0; step < steps; ++step)
        driver.When([&, step] { return shownSteps > step; },
                    [&, step] {
                        screens.push_back(OrvandaleScreen());
                        readSteps = step + 1;
                    });
    EXPECT_EQ(RunOrvandale({"127.0.0.1", server.portText()}), 0);
    server.Join();
    return screens;
}

class PeerComparison : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"tmux", "bash", "vim.tiny", "less"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (tools/install-deps installs it)";
        home = ResetProgramState();
        std::filesystem::create_directories(home + "/files");
    }
    void TearDown() override { ResetProgramState(); }

    // The environment of a login on a VT100, with a home of its own.
    std::vector<std::string> Environment() const {
        return {"TERM=vt100", "HOME=" + home + "/files", "PATH=/usr/bin:/bin", "LC_ALL=C", "SHELL=/bin/sh",
                "LESSHISTFILE=-", "HISTFILE="};
    }
    std::string File(const std::string& name, const std::string& text) const {
        const std::string path = home + "/files/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Records the run, then compares Orvandale with tmux after every step.
    void Compare(const PtyRun& run) {
        const PtyRecording recording = RecordUnderPty(run);
        ASSERT_FALSE(recording.output.empty()) << "the program wrote nothing";
        EXPECT_TRUE(recording.ended) << "the program did not end after its last key";
        std::vector<PeerScreen> expected;
        TmuxScreens tmux;
        for (size_t end : recording.quiet) {
            std::optional<PeerScreen> screen = tmux.Render(ClearScreen + recording.output.substr(0, end));
            ASSERT_TRUE(screen) << "tmux did not show the recording";
            expected.push_back(*screen);
        }
        const std::vector<PeerScreen> seen = ReplayToOrvandale(recording, home);
        ASSERT_EQ(seen.size(), expected.size());
        for (size_t step = 0; step < seen.size(); ++step) {
            const std::string keys = step == 0 ? "(start)" : ::testing::PrintToString(run.keys[step - 1]);
            EXPECT_EQ(seen[step].rows, expected[step].rows) << "after " << keys << "\nOrvandale:\n"
                                                            << Describe(seen[step]) << "\ntmux:\n"
                                                            << Describe(expected[step]);
            EXPECT_EQ(seen[step].row, expected[step].row) << "cursor row after " << keys;
            EXPECT_EQ(seen[step].column, expected[step].column) << "cursor column after " << keys;
        }
    }

    std::string home;
};

TEST_F(PeerComparison, ShellLinesOfEightyColumns) {
    Compare({{"bash", "--norc", "--noprofile", "-i"},
             Environment(),
             {"PS1='$ '\r", "printf '%080d\\n' 8\r", "printf '%079d\\n' 7\r", "echo " + std::string(100, 'x') + "\r",
              "for i in $(seq 30); do printf '%080d\\n' $i; done\r", "exit\r"}});
}

// Every third line ends in column 79 and every seventh is longer than a row; vi
// redraws them as it pages, scrolls (with a scroll region), deletes and opens lines.
TEST_F(PeerComparison, ViRedrawsLinesThatEndInColumn79) {
    const char* words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india"};
    std::string text;
    for (int i = 1; i <= 120; ++i) {
        std::string line = (i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i);
        for (int w = 0; w < i % 9; ++w) line += std::string(" ") + words[w];
        if (i % 3 == 0) line = (line + std::string(80, ' ')).substr(0, 79) + "n";
        if (i % 7 == 0) line += " " + Repeat("continued ", 10);
        text += line + "\n";
    }
    const std::string file = File("words.txt", text);
    Compare({{"vim.tiny", "-u", "NONE", "-i", "NONE", "-n", file},
             Environment(),
             {"\x06", "\x06", "\x02", "5j", "dd", "dd", "Onew line\x1b", "\x05", "\x05", "\x19", "3G", "x", "G",
              "\x0c", ":q!\r"}});
}

TEST_F(PeerComparison, LessPagesLinesOfExactlyEightyCharacters) {
    std::string text;
    for (int i = 1; i <= 100; ++i)
        text += (std::to_string(1000 + i).substr(1) + " " + Repeat("abcdefghij", 8)).substr(0, 80) + "\n";
    const std::string file = File("lines.txt", text);
    Compare({{"less", file}, Environment(), {" ", " ", "b", "j", "j", "G", "q"}});
}

}  // namespace
