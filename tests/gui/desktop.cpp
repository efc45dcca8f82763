/*
 * Runs and observes the desktop that a GUI test works on. Process launches each child as the
 * leader of a new process group and later ends the whole group; Desktop holds two of them, the X
 * server and the window manager. Desktop::Start must come before the window functions, because it
 * sets DISPLAY in the test's own environment, which the X tools and the tested program then
 * inherit. The window functions keep no state: each runs a command-line tool and picks its answer
 * out of the printed text. Screenshot feeds such output through ParsePpm into an Image, which
 * ColourRegion measures and SaveImage writes to disk.
 */
#include "tests/gui/desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace gui {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PassedDescriptor = 3;  // where a passed descriptor lands in the child
constexpr const char* ProgramClass = "orvandale";
constexpr const char* ScreenSize = "1280x1024x24";

// Signal 0 delivers nothing and just tests for existence; the negative number addresses the group.
// A leader that has exited but has not been reaped still counts as alive here.
bool GroupAlive(int group) { return kill(-group, 0) == 0; }

// Uses the first occurrence of the label, whose case must match. atoi skips blanks and stops at
// the first non-digit, so "Width: 656" with the label "Width:" gives 656. A label with no number
// after it gives 0, not an empty result.
std::optional<int> NumberAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    return std::atoi(text.c_str() + at + label.size());
}

}  // namespace

void Signal::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    // Notifying after the lock is released spares a woken thread from blocking on the mutex at
    // once.
    changed_.notify_all();
}

bool Signal::Wait(int timeoutMs) {
    std::unique_lock lock(mutex_);
    // The predicate covers both a Set that came before this call and spurious wake-ups. Nothing
    // clears the flag, so later waits return true immediately; false means the time ran out.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
}

// MSG_PEEK leaves any data in place for the real reader. Unread data gives 1 and an open but quiet
// connection gives -1, so both count as not closed.
bool PeerClosed(int socket) {
    char byte = 0;
    return recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool Process::Start(const std::vector<std::string>& argv, int passFd) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group numbered like the child's pid, which is why pid_ serves as both
    // process and group id below.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicate loses close-on-exec, so it survives into the program. File actions run in the
    // order added: this one has to precede the closing, which starts at 4 with a passed descriptor
    // and at 3 without.
    if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, PassedDescriptor);
    CloseInheritedFrom(&actions, passFd >= 0 ? PassedDescriptor + 1 : STDERR_FILENO + 1);
    std::vector<char*> args = ArgvOf(argv);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) return false;
    pid_ = pid;
    // Forgetting the previous exit code lets the same object be started again after Kill.
    status_.reset();
    return true;
}

std::optional<int> Process::Wait(int timeoutMs) {
    // Once the leader is reaped its pid must not be waited for again, so the stored code is
    // returned. A process that was never started yields nothing.
    if (pid_ <= 0 || status_) return status_;
    WaitFor(
        [this] {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
            status_ = ExitCodeOf(status);
            return true;
        },
        timeoutMs, 10);
    return status_;
}

void Process::Kill() {
    if (pid_ <= 0) return;
    // Children can outlive the leader, so the group is checked even when the leader's exit code is
    // already known.
    if (!status_ || GroupAlive(pid_)) {
        kill(-pid_, SIGTERM);
        // Reaping the leader comes first: left as a zombie it would keep the group in existence,
        // and the next wait would run to its timeout.
        if (!status_) Wait(3000);
        if (!WaitFor([this] { return !GroupAlive(pid_); }, 3000, 10)) kill(-pid_, SIGKILL);
        if (!status_) {
            int status = 0;
            // Blocking is acceptable here, since a leader still unreaped at this point has been
            // sent SIGKILL, which it cannot catch or ignore.
            waitpid(pid_, &status, 0);
            status_ = ExitCodeOf(status);
        }
        WaitFor([this] { return !GroupAlive(pid_); }, 3000, 10);
    }
    // Makes a second Kill, such as the destructor's, do nothing and keeps signals away from a
    // reused pid. status_ stays, so Wait and Ended still answer.
    pid_ = -1;
}

// Coordinates are not checked; the caller keeps them inside the image. With width 10, pixel (2, 1)
// starts at byte (1 * 10 + 2) * 3 = 36.
uint32_t Image::At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void Image::Set(int x, int y, uint32_t colour) {
    uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    p[0] = uint8_t(colour >> 16);
    p[1] = uint8_t(colour >> 8);
    p[2] = uint8_t(colour);
}

// Binary PPM (P6) with a maximum value of 255: "P6", width, height and 255,
// separated by white space (comments allowed), one white-space byte, the pixels.
bool ParsePpm(const std::string& bytes, Image* image) {
    size_t at = 0;
    // Reads one header number from `at` onwards, looping because white space and comments may
    // alternate, and leaves `at` just behind the last digit.
    auto field = [&](int* value) {
        for (;;) {
            while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        size_t end = at;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
        if (end == at) return false;
        *value = std::atoi(bytes.substr(at, end - at).c_str());
        at = end;
        return true;
    };
    if (bytes.compare(0, 2, "P6") != 0) return false;
    at = 2;
    int maximum = 0;
    if (!field(&image->width) || !field(&image->height) || !field(&maximum) || maximum != 255) return false;
    // Skips exactly one byte: the first pixel bytes may themselves have the value of a blank or
    // newline.
    ++at;
    const size_t size = size_t(image->width) * size_t(image->height) * 3;
    // Truncated pixel data is refused, while bytes after the pixels are ignored. On this failure
    // width and height have already been overwritten.
    if (bytes.size() < at + size) return false;
    image->rgb.assign(bytes.begin() + long(at), bytes.begin() + long(at + size));
    return true;
}

Region ColourRegion(const Image& image, const Rect& area, uint32_t colour) {
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    long count = 0;
    // Clipping the area to the image keeps At within its range, even for a window partly off the
    // screen.
    for (int y = std::max(0, area.y); y < std::min(image.height, area.y + area.height); ++y)
        for (int x = std::max(0, area.x); x < std::min(image.width, area.x + area.width); ++x)
            if (image.At(x, y) == colour) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
                ++count;
            }
    if (count == 0) return {};
    // Both edges are inclusive, hence the + 1: matches from column 3 to column 7 give a width of
    // 5.
    return {{left, top, right - left + 1, bottom - top + 1}, count};
}

std::string SaveImage(const Image& image, const std::string& pathWithoutExtension) {
    const std::string ppm = pathWithoutExtension + ".ppm";
    {
        // The inner scope closes and flushes the file before convert reads it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << image.width << " " << image.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
    }
    const std::string png = pathWithoutExtension + ".png";
    if (OnPath("convert") && RunTool({"convert", ppm, png}).exitCode == 0) {
        unlink(ppm.c_str());
        return png;
    }
    return ppm;
}

std::string Desktop::MissingTools() {
    std::string missing;
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "import"})
        if (!OnPath(tool)) missing += std::string(missing.empty() ? "" : " ") + tool;
    return missing;
}

bool Desktop::Start(std::string* why, bool withWindowManager) {
    int number[2];
    // Close-on-exec keeps both pipe ends out of other children; Xvfb gets its copy as descriptor
    // 3.
    if (pipe2(number, O_CLOEXEC) != 0) {
        *why = "no pipe for -displayfd";
        return false;
    }
    const bool started = server_.Start({"Xvfb", "-displayfd", std::to_string(PassedDescriptor), "-screen", "0",
                                        ScreenSize, "-nolisten", "tcp", "-noreset"},
                                       number[1]);
    // With the test's own write end closed, an Xvfb that dies early brings end of file to the read
    // below instead of a wait for the full deadline.
    close(number[1]);
    // Xvfb writes the display number it chose, and a newline, once it accepts clients.
    std::string text;
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // The number may arrive in pieces, so the newline decides: "9" could be the beginning of "99".
    // The deadline is shared by all the reads.
    while (started && text.find('\n') == std::string::npos) {
        pollfd p{number[0], POLLIN, 0};
        const int left = MillisecondsLeft(deadline);
        if (left == 0 || poll(&p, 1, left) <= 0) break;
        char buffer[32];
        const ssize_t n = read(number[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    close(number[0]);
    if (text.find('\n') == std::string::npos) {
        *why = started ? "Xvfb reported no display number" : "Xvfb could not be started";
        Stop();
        return false;
    }
    display_ = ":" + text.substr(0, text.find('\n'));
    setenv("DISPLAY", display_.c_str(), 1);
    if (!withWindowManager) return true;

    if (!windowManager_.Start({"openbox", "--sm-disable"})) {
        *why = "openbox could not be started";
        Stop();
        return false;
    }
    // The window manager is at work once it has announced itself on the root window.
    const bool managing = WaitFor(
        [] {
            return RunTool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).out.find("window id") != std::string::npos;
        },
        20000, 50);
    if (!managing) {
        *why = "openbox did not take over the display " + display_;
        Stop();
        return false;
    }
    return true;
}

void Desktop::Stop() {
    // The window manager is a client of the server, so it is ended while its display still exists.
    windowManager_.Kill();
    server_.Kill();
}

std::vector<std::string> ProgramWindows() {
    // xdotool takes the class as a regular expression; the anchors keep out classes that merely
    // contain the name.
    const std::vector<std::string> search{"xdotool", "search", "--onlyvisible", "--class",
                                          "^" + std::string(ProgramClass) + "$"};
    ToolResult found = RunTool(search);
    // A window destroyed while xdotool walks the tree ends it with an X error and
    // no output, as if nothing were shown: an empty answer is asked again.
    if (found.out.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        found = RunTool(search);
    }
    std::vector<std::string> windows;
    std::stringstream lines(found.out);
    std::string line;
    while (std::getline(lines, line))
        if (!line.empty()) windows.push_back(line);
    return windows;
}

std::vector<std::string> FindWindows(const std::string& title) {
    std::vector<std::string> windows;
    for (const std::string& window : ProgramWindows())
        if (RunTool({"xdotool", "getwindowname", window}).out == title + "\n") windows.push_back(window);
    return windows;
}

std::vector<std::string> PopupMenus() {
    std::vector<std::string> menus;
    for (const std::string& window : ProgramWindows())
        if (WindowProperty(window, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_POPUP_MENU") != std::string::npos)
            menus.push_back(window);
    return menus;
}

std::string WaitForWindow(const std::string& title, int timeoutMs) {
    std::string window;
    WaitFor(
        [&] {
            const std::vector<std::string> found = FindWindows(title);
            if (found.empty()) return false;
            window = found.front();
            return true;
        },
        timeoutMs, 50);
    // Still empty if the time ran out; with several matches it is the first one listed.
    return window;
}

std::optional<Rect> WindowRect(const std::string& window) {
    const ToolResult info = RunTool({"xwininfo", "-id", window});
    if (info.exitCode != 0) return std::nullopt;
    const auto x = NumberAfter(info.out, "Absolute upper-left X:");
    const auto y = NumberAfter(info.out, "Absolute upper-left Y:");
    const auto width = NumberAfter(info.out, "Width:");
    const auto height = NumberAfter(info.out, "Height:");
    if (!x || !y || !width || !height) return std::nullopt;
    return Rect{*x, *y, *width, *height};
}

std::optional<Rect> WindowSize(const std::string& window) {
    const ToolResult info = RunTool({"xdotool", "getwindowgeometry", "--shell", window});
    const auto width = NumberAfter(info.out, "WIDTH=");
    const auto height = NumberAfter(info.out, "HEIGHT=");
    if (info.exitCode != 0 || !width || !height) return std::nullopt;
    // The position is not filled in: x and y are 0 whatever the window's place on the screen.
    return Rect{0, 0, *width, *height};
}

bool Activate(const std::string& window) {
    return WaitFor(
        [&] {
            // Both sides are decimal ids as xdotool prints them, so text comparison works. The
            // request is repeated each round until the window is reported active.
            if (RunTool({"xdotool", "getactivewindow"}).out == window + "\n") return true;
            RunTool({"xdotool", "windowactivate", window});
            return false;
        },
        10000, 100);
}

std::string WindowProperty(const std::string& window, const std::string& property) {
    return RunTool({"xprop", "-id", window, property}).out;
}

// "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
std::optional<int> FrameTop(const std::string& window) {
    const std::string extents = WindowProperty(window, "_NET_FRAME_EXTENTS");
    const size_t equals = extents.find('=');
    // xprop prints no equals sign for a property that is not set, as on a window without a frame.
    // From "= 1, 1, 20, 5" the result is 20.
    if (equals == std::string::npos) return std::nullopt;
    int left = 0, right = 0, top = 0, bottom = 0;
    if (std::sscanf(extents.c_str() + equals + 1, " %d , %d , %d , %d", &left, &right, &top, &bottom) != 4)
        return std::nullopt;
    return top;
}

bool Xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunTool(argv).exitCode == 0;
}

std::optional<Image> Screenshot() {
    // A depth of 8 gives the maximum value of 255 that ParsePpm insists on; "ppm:-" sends the
    // image to standard output.
    const ToolResult shot = RunTool({"import", "-window", "root", "-depth", "8", "ppm:-"}, 30000);
    Image image;
    if (shot.exitCode != 0 || !ParsePpm(shot.out, &image)) return std::nullopt;
    return image;
}

}  // namespace gui
