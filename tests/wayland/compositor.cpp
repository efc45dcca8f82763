/*
 * Runs weston as a child process inside a temporary runtime folder that holds its socket, its log
 * and the screenshots. Start creates the folder, launches weston, waits for the socket and only
 * then points this process's environment at it; a nested start also looks up the X window id that
 * OutputOnX needs. Stop kills weston and deletes the folder, so Screenshot works only between the
 * two.
 */
#include "tests/wayland/compositor.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/process.h"

namespace wayland {

namespace {

constexpr const char* Socket = "orvandale-test";
constexpr const char* OutputWidth = "1024";
constexpr const char* OutputHeight = "768";
constexpr const char* NestedClass = "^Weston Compositor$";  // the x11 backend's window

}  // namespace

std::string Compositor::MissingTools() {
    std::string missing;
    for (const char* tool : {"weston", "weston-screenshooter", "convert", "wl-copy", "wl-paste"})
        if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : " ") + tool;
    return missing;
}

bool Compositor::Start(Backend backend, std::string* why) {
    char folder[] = "/tmp/orvandale-wayland-XXXXXX";  // mode 0700, as Wayland clients require
    if (!mkdtemp(folder)) {
        *why = "no runtime folder";
        return false;
    }
    runtime_ = folder;
    // Set before weston starts, because weston creates its socket in this folder and the wait
    // below looks for it there.
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    // --debug lets weston-screenshooter take the output.
    std::vector<std::string> argv{"weston", "--no-config", "--use-pixman", "--debug", "--idle-time=0",
                                  std::string("--socket=") + Socket, std::string("--width=") + OutputWidth,
                                  std::string("--height=") + OutputHeight, "--log=" + runtime_ + "/weston.log"};
    argv.push_back(backend == Backend::Headless ? "--backend=headless-backend.so" : "--backend=x11-backend.so");
    if (!weston_.Start(argv)) {
        *why = "weston could not be started";
        return false;
    }
    // Weston accepts clients once its socket is there and the shell's panel has come up.
    const std::string socket = runtime_ + "/" + Socket;
    if (!gui::WaitFor([&] { return std::filesystem::exists(socket); }, 20000, 50)) {
        *why = "weston made no socket; its log: " + runtime_ + "/weston.log";
        Stop();
        return false;
    }
    setenv("WAYLAND_DISPLAY", Socket, 1);
    setenv("GDK_BACKEND", "wayland", 1);
    if (backend == Backend::NestedInX) {
        const bool shown = gui::WaitFor(
            [&] {
                const ToolResult found = RunTool({"xdotool", "search", "--onlyvisible", "--class", NestedClass});
                // Keeps the first id when several lines come back: "12\n34\n" gives "12". Empty
                // output gives an empty id, and the wait goes on.
                xWindow_ = found.out.substr(0, found.out.find('\n'));
                return !xWindow_.empty();
            },
            20000, 100);
        // The log's last lines are copied into the message before Stop deletes the folder holding
        // them.
        if (!shown) {
            *why = "weston's window did not appear on the X server; the end of its log:\n" +
                   RunTool({"tail", "-5", runtime_ + "/weston.log"}).out;
            Stop();
            return false;
        }
    }
    return true;
}

void Compositor::Stop() {
    weston_.Kill();
    if (!runtime_.empty()) {
        // The error_code overload reports failure without throwing, which matters because the
        // destructor calls Stop.
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
        runtime_.clear();
    }
    unsetenv("WAYLAND_DISPLAY");
}

std::optional<gui::Image> Compositor::Screenshot() {
    // The screenshooter writes wayland-screenshot-<time>.png into its working folder.
    const std::string folder = runtime_ + "/shot";
    std::error_code ignored;
    // Pictures of an earlier call are removed first, so the loop below can take whatever file it
    // finds without knowing its name.
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder);
    // The folder reaches the script as $1 and needs no quoting; the second "sh" only fills $0.
    if (RunTool({"sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", folder}, 30000).exitCode != 0)
        return std::nullopt;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const ToolResult ppm = RunTool({"convert", entry.path().string(), "-depth", "8", "ppm:-"}, 30000);
        gui::Image image;
        if (ppm.exitCode == 0 && gui::ParsePpm(ppm.out, &image)) return image;
    }
    return std::nullopt;
}

std::optional<gui::Rect> Compositor::OutputOnX() const {
    // A headless compositor never gets a window id, so it has no place on the X screen.
    if (xWindow_.empty()) return std::nullopt;
    return gui::WindowRect(xWindow_);
}

}  // namespace wayland
