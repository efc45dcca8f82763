// A telnet:// link opened on the desktop: the program installed into a fresh
// prefix (cmake --install), its desktop entry registered there, and xdg-open
// given the link, all with a private HOME and XDG folders on a desktop of the
// test's own, so nothing of this machine's settings is read or changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/gui/desktop.h"
#include "tests/support/loopback_server.h"
#include "tests/support/process.h"
#include "tests/support/program_state.h"

namespace {

constexpr int StartTimeout = 30000;  // ms for the install, a window or a connection on a loaded machine

// Environment variables set (or, with no value, removed) for one test and put back after it.
class ScopedEnvironment {
public:
    void Set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        Apply(name, value);
    }
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
    }

private:
    static void Apply(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The program a process runs, from xprop's "_NET_WM_PID(CARDINAL) = 1234".
std::string ExecutableOfWindow(const std::string& window) {
    const std::string property = gui::WindowProperty(window, "_NET_WM_PID");
    const size_t equals = property.find('=');
    if (equals == std::string::npos) return "";
    const std::string exe = "/proc/" + std::to_string(std::atoi(property.c_str() + equals + 1)) + "/exe";
    char path[PATH_MAX] = {};
    const ssize_t n = readlink(exe.c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : "";
}

class TelnetLink : public ::testing::Test {
protected:
    void SetUp() override {
        home = ResetProgramState();  // XDG_CONFIG_HOME: a fresh folder
        prefix = home + "/prefix";
        environment.Set("HOME", home);
        environment.Set("GDK_BACKEND", "x11");
        environment.Set("NO_AT_BRIDGE", "1");
        environment.Set("WAYLAND_DISPLAY", std::nullopt);
        // The installed tree's data first; no desktop environment, so xdg-open
        // asks the XDG defaults (mimeinfo.cache) rather than a desktop's own tool.
        environment.Set("PATH", prefix + "/bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        environment.Set("XDG_DATA_DIRS", prefix + "/share:/usr/share");
        environment.Set("XDG_DATA_HOME", home + "/data");
        environment.Set("XDG_CONFIG_DIRS", home + "/config-dirs");
        environment.Set("XDG_CURRENT_DESKTOP", std::nullopt);
        environment.Set("DESKTOP_SESSION", std::nullopt);
        environment.Set("BROWSER", std::nullopt);
        for (const char* tool : {"xdg-open", "xdg-mime", "update-desktop-database"})
            if (!OnPath(tool)) GTEST_SKIP() << "not installed: " << tool;
        const std::string missing = gui::Desktop::MissingTools();
        if (!missing.empty()) GTEST_SKIP() << "not installed: " << missing;
        std::string why;
        ASSERT_TRUE(desktop.Start(&why)) << why;
    }

    void TearDown() override {
        opener.Kill();
        desktop.Stop();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
        ResetProgramState();
    }

    LoopbackServer host;  // destroyed last, once the program has gone
    ScopedEnvironment environment;
    std::string home, prefix;
    gui::Desktop desktop;
    gui::Process opener;
};

TEST_F(TelnetLink, XdgOpenStartsTheInstalledProgramConnectedToTheLinksHost) {
    const ToolResult install = RunTool({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}, StartTimeout);
    ASSERT_EQ(install.exitCode, 0) << install.out;
    ASSERT_EQ(RunTool({"update-desktop-database", prefix + "/share/applications"}).exitCode, 0);
    EXPECT_EQ(RunTool({"xdg-mime", "query", "default", "x-scheme-handler/telnet"}).out, "orvandale.desktop\n");

    gui::Signal connected;
    host.Run([&](ServerSession& s) {
        connected.Set();
        s.Send("hello through a link\r\n");
        s.ReadUntilClosed(60000);
    });
    // xdg-open runs the handler in its own process group, so ending it ends the program too.
    ASSERT_TRUE(opener.Start({"xdg-open", "telnet://someone@127.0.0.1:" + host.portText() + "/"}));

    ASSERT_TRUE(connected.Wait(StartTimeout)) << "nothing connected to the link's host";
    const std::string window = gui::WaitForWindow("127.0.0.1", StartTimeout);
    ASSERT_FALSE(window.empty()) << "no window titled with the link's host";
    EXPECT_EQ(ExecutableOfWindow(window), prefix + "/bin/orvandale") << "the window is not the installed program's";
}

}  // namespace
