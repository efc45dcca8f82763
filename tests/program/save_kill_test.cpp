// Saves under SIGKILL: the real entry point runs in a child process that
// presses Setup OK or Connect OK, and is killed at a random moment of the save.
// Every kill must leave the old whole telnet.ini or the new whole one, and
// killed saves must not leave temporary files to pile up beside it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "net/connection.h"
#include "platform/headless.h"
#include "platform/resource.h"
#include "platform/user.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "shell/app.h"
#include "tests/support/program_driver.h"
#include "tests/support/program_state.h"
#include "tests/support/tcp_listener.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Every flag off and ten remembered hosts: Setup OK with every box checked
// changes five keys, Connect OK with a new host changes all ten host keys.
std::string OldFile() {
    std::string text =
        "[Settings]\nfgcolor=0,0,0\nbgcolor=255,255,255\nwrap=0\nmaximizeOnStart=0\nLocalEcho=0\n"
        "CRLFTranslation=0\nAutoExit=0\n\n[hosts]\n";
    for (int n = 1; n <= 10; ++n) text += "host" + std::to_string(n) + "=remembered-" + std::to_string(n) + "\n";
    return text;
}

enum class Command { SetupOk, ConnectOk };

constexpr const char* CommandName(Command command) { return command == Command::SetupOk ? "Setup OK" : "Connect OK"; }

// The child: the program from start to Alt+X, with one command. It writes a
// byte to `marker` just before it presses OK.
[[noreturn]] void RunChild(Command command, uint16_t port, int marker) {
    const std::string portText = std::to_string(port);
    auto pressOk = [marker](HWND dialog) {
        if (write(marker, "g", 1) != 1) _exit(2);
        headless::ClickButton(dialog, IdOk);
    };
    headless::SetDialogHandler([&](const char* name, HWND dialog) {
        const std::string template_ = name;
        if (template_ == "CONNECT") {
            headless::EditControlText(dialog, IdHostCombo, "127.0.0.1");
            headless::EditControlText(dialog, IdPortEdit, portText.c_str());
            pressOk(dialog);
        } else if (template_ == "SETUP") {
            for (int box : {IdWrapBox, IdMaxOnStartBox, IdLocalEchoBox, IdCrLfBox, IdAutoCloseBox})
                headless::ClickButton(dialog, box);
            pressOk(dialog);
        }
    });
    headless::SetMessageBoxHandler([](const headless::MessageBoxRecord&) { return IDOK; });
    ProgramDriver driver;
    const auto connected = [] { return connection.notifyWindow != nullptr; };
    if (command == Command::SetupOk) driver.When(connected, [] { headless::PressKey('S', headless::Alt); });
    driver.When(connected, [] { headless::PressKey('X', headless::Alt); });
    if (command == Command::SetupOk)
        RunOrvandale({"127.0.0.1", portText});
    else
        RunOrvandale({});
    _exit(0);
}

struct Round {
    pid_t child = -1;
    int marker = -1;  // read end: a byte comes just before OK
};

Round StartChild(Command command, uint16_t port) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        RunChild(command, port, fds[1]);
    }
    close(fds[1]);
    return {pid, fds[0]};
}

bool AwaitMarker(const Round& round) {
    pollfd ready{round.marker, POLLIN, 0};
    char byte;
    return poll(&ready, 1, 10000) == 1 && read(round.marker, &byte, 1) == 1;
}

void EndChild(Round& round, bool kill) {
    if (kill) ::kill(round.child, SIGKILL);
    waitpid(round.child, nullptr, 0);
    close(round.marker);
    round = {};
}

// Connections the children made wait in the listener's queue until taken.
void DrainListener(const TcpListener& listener) {
    for (int fd; (fd = AcceptClient(listener, 0)) >= 0;) CloseDescriptor(fd);
}

// Files beside telnet.ini and its lock file.
int Debris(const fs::path& folder) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        count += name != "telnet.ini" && name != "telnet.ini.lock";
    }
    return count;
}

class SavesUnderKill : public ::testing::Test {
protected:
    void SetUp() override {
        // A terminal window made and thrown away first: the children start from
        // a process whose font machinery is loaded, so a round takes milliseconds
        // under the sanitizers too.
        ResetProgramState();
        InitScreen("telnet.ini", CreateModuleInstance(&orvandaleResources), nullptr);
        home = ResetProgramState();
        ini = SettingsPath(home);
        listener = ListenOnLoopback(64);
    }
    void TearDown() override {
        CloseListener(listener);
        ResetProgramState();
    }
    // One unkilled run from the old file: the file it leaves. With `saved`
    // known, also how long after the marker the file first held it (polled).
    std::string Reference(Command command, const std::string& saved = {}, Clock::duration* save = nullptr) {
        WriteFile(ini, OldFile());
        Round round = StartChild(command, listener.port);
        const bool marked = AwaitMarker(round);
        if (marked && save) {
            const auto start = Clock::now();
            while (ReadFile(ini) != saved && Clock::now() - start < std::chrono::seconds(10)) {
            }
            *save = Clock::now() - start;
        }
        EndChild(round, !marked);
        DrainListener(listener);
        return ReadFile(ini);
    }
    std::string home, ini;
    TcpListener listener;
};

// The seed comes from ORVANDALE_KILL_SEED when set, so a failing run can be repeated.
TEST_F(SavesUnderKill, EveryKillLeavesTheOldOrTheNewWholeFileAndNoDebrisPilesUp) {
    ASSERT_GE(listener.fd, 0);
    const char* seedText = std::getenv("ORVANDALE_KILL_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20270104u;
    std::mt19937 random(seed);
    constexpr int Rounds = 120;

    struct Expected {
        std::string file;
        Clock::duration save{};
    };
    Expected expected[2];
    for (Command command : {Command::SetupOk, Command::ConnectOk}) {
        Expected& e = expected[int(command)];
        e.file = Reference(command);
        ASSERT_NE(e.file, OldFile()) << CommandName(command) << " saved nothing";
        for (int i = 0; i < 3; ++i) {  // the longest of three runs: the machine may be busy
            Clock::duration save{};
            ASSERT_EQ(Reference(command, e.file, &save), e.file) << CommandName(command) << " saves differ";
            e.save = std::max(e.save, save);
        }
    }
    const fs::path folder = fs::path(ini).parent_path();

    int oldCount = 0, newCount = 0, neither[2] = {}, maxDebris = 0;
    for (int r = 0; r < Rounds; ++r) {
        const Command command = r % 2 ? Command::ConnectOk : Command::SetupOk;
        const Expected& e = expected[int(command)];
        WriteFile(ini, OldFile());
        Round round = StartChild(command, listener.port);
        ASSERT_TRUE(AwaitMarker(round)) << "round " << r << ": the child never reached OK";
        // A moment in the save, and a little beyond it.
        const auto delay = std::chrono::duration_cast<Clock::duration>(e.save * 5 / 4);
        std::uniform_int_distribution<long long> moment(0, delay.count());
        const auto at = Clock::now() + Clock::duration(moment(random));
        while (Clock::now() < at) std::this_thread::yield();
        EndChild(round, true);
        DrainListener(listener);

        const std::string left = ReadFile(ini);
        if (left == OldFile())
            ++oldCount;
        else if (left == e.file)
            ++newCount;
        else if (++neither[int(command)] <= 2)  // the first two are shown
            ADD_FAILURE() << "round " << r << " (" << CommandName(command) << ", seed " << seed
                          << ") left neither the old nor the new file:\n"
                          << left;
        maxDebris = std::max(maxDebris, Debris(folder));
    }
    const int debrisAfterKills = Debris(folder);
    // One more save that ends on its own clears what a kill between the naming
    // and the rename of a temporary file may have left.
    Reference(Command::ConnectOk);
    const int debrisAfterSave = Debris(folder);

    const auto micros = [](Clock::duration d) {
        return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
    };
    std::cout << "seed " << seed << ", " << Rounds << " kills (saves of " << micros(expected[0].save)
              << " us for Setup OK, " << micros(expected[1].save) << " us for Connect OK): old file " << oldCount
              << ", new file " << newCount << ", neither " << neither[0] + neither[1] << " (Setup OK " << neither[0]
              << ", Connect OK " << neither[1] << "); files beside telnet.ini and its lock: " << debrisAfterKills
              << " after the kills, " << debrisAfterSave << " after one more save\n";
    EXPECT_EQ(neither[0] + neither[1], 0);
    EXPECT_LE(maxDebris, 1);  // at most the temporary of the one save that was cut
    EXPECT_EQ(debrisAfterSave, 0);
}

}  // namespace
