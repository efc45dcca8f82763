#include "tests/gui/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/support/process.h"
#include "tests/support/program_state.h"

// The leak suppressions built into every test executable (tests/sanitizer/lsan.supp);
// a sanitizer build of the program has them too.
extern "C" const char* __lsan_default_suppressions();

namespace gui {

std::string Printable(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127 && c != '\\') {
            text += char(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

void Gui::SetUp() {
    home = ResetProgramState();  // XDG_CONFIG_HOME: a fresh folder, for the program and the test alike
    setenv("HOME", home.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to look for
    setenv("GSETTINGS_BACKEND", "memory", 1);  // the choosers' custom colours go nowhere
    unsetenv("WAYLAND_DISPLAY");
    const std::string suppressions = home + "/lsan.supp";
    WriteFile(suppressions, __lsan_default_suppressions());
    setenv("LSAN_OPTIONS", ("suppressions=" + suppressions + ":print_suppressions=0").c_str(), 1);
    const std::string missing = Desktop::MissingTools();
    if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
    ASSERT_TRUE(FileIsExecutable(ORVANDALE_BINARY)) << ORVANDALE_BINARY;
    std::string why;
    ASSERT_TRUE(desktop.Start(&why)) << why;
    std::filesystem::create_directories(GUI_ARTIFACTS);
}

void Gui::TearDown() {
    // A program that ended by itself, unless the test waited for its end and saw
    // the code, ended cleanly; in a sanitizer build a report (an error, a leak at
    // exit) ends it with another code.
    for (Process& program : programs) {
        if (program.Ended()) continue;
        if (const std::optional<int> code = program.Wait(0); code && *code != 0)
            ADD_FAILURE() << "the program ended with exit code " << *code;
    }
    for (Process& program : programs) program.Kill();
    desktop.Stop();
    const std::string fresh = ResetProgramState();  // the headless window that a rendering left
    std::error_code ignored;
    for (const std::string& folder : {home, fresh}) std::filesystem::remove_all(folder, ignored);
}

void Gui::WriteSettings(const std::string& extra) { WriteFile(SettingsPath(home), BaseSettings + extra); }

Gui::Host Gui::NewHost(std::function<void(ServerSession&, HostLog&)> script) {
    LoopbackServer& server = hosts.emplace_back();
    auto log = std::make_shared<HostLog>();
    server.Run([log, script = std::move(script)](ServerSession& s) {
        log->connected.Set();
        script(s, *log);
    });
    return {server, log};
}

Gui::Host Gui::ScreenHost(std::string screen, int holdMs) {
    return NewHost([screen = std::move(screen), holdMs](ServerSession& s, HostLog&) {
        s.Send(screen);
        s.ReadUntilClosed(holdMs);
    });
}

Process& Gui::StartProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment) {
    std::vector<std::string> argv{"env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(ORVANDALE_BINARY);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    Process& program = programs.emplace_back();
    EXPECT_TRUE(program.Start(argv));
    return program;
}

std::string Gui::SaveArtifact(const Image& image, const std::string& what) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return SaveImage(image, std::string(GUI_ARTIFACTS) + "/" + test->name() + "-" + what);
}

}  // namespace gui
