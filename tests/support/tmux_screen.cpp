#include "tests/support/tmux_screen.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/process.h"

namespace {

// Set as the pane's title after the bytes: tmux takes its input in order, so
// once the title reads this, every byte before it has been shown.
constexpr const char* Sentinel = "orvandale-peer-done";
constexpr int ShowLimitMs = 10000;

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TmuxScreens::TmuxScreens() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvandale-tmux-XXXXXX";
    if (mkdtemp(pattern.data())) folder_ = pattern;
    unsetenv("TMUX");  // a test run from inside tmux still starts a server of its own
}

TmuxScreens::~TmuxScreens() {
    if (folder_.empty()) return;
    Tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::optional<std::vector<std::string>> TmuxScreens::Tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-S", folder_ + "/socket", "-f", "/dev/null"});
    const ToolResult result = RunTool(arguments);
    if (result.exitCode != 0) return std::nullopt;
    return Lines(result.out);
}

std::optional<PeerScreen> TmuxScreens::Render(const std::string& bytes) {
    if (folder_.empty()) return std::nullopt;
    const std::string session = "peer" + std::to_string(++sessions_);
    const std::string stream = folder_ + "/" + session;
    std::ofstream(stream, std::ios::binary) << bytes << "\x1b]2;" << Sentinel << "\a";
    // The pane's program prints the stream and then waits, so the pane stays;
    // without echo, tmux's answers to the stream's queries stay off the screen.
    // The server stays when a session ends (exit-empty off): a server still
    // shutting down after the last one would refuse the next session.
    if (!Tmux({"new-session", "-d", "-x", "80", "-y", "24", "-s", session,
               "stty -echo; cat " + stream + "; exec sleep 120", ";", "set-option", "-s", "exit-empty", "off"}))
        return std::nullopt;
    const bool shown = WaitFor(
        [&] { return Tmux({"display-message", "-p", "-t", session, "#{pane_title}"}) == std::vector<std::string>{Sentinel}; },
        ShowLimitMs, 20);
    std::optional<PeerScreen> screen;
    const auto cursor = Tmux({"display-message", "-p", "-t", session, "#{cursor_y} #{cursor_x}"});
    const auto rows = Tmux({"capture-pane", "-p", "-t", session});
    if (shown && cursor && cursor->size() == 1 && rows && rows->size() == 24) {
        screen.emplace();
        std::sscanf(cursor->front().c_str(), "%d %d", &screen->row, &screen->column);
        for (std::string row : *rows) {
            row.erase(row.find_last_not_of(' ') + 1);
            screen->rows.push_back(row);
        }
    }
    Tmux({"kill-session", "-t", session});
    return screen;
}
