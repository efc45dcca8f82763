// A desktop for GUI tests: an X server of the test's own (Xvfb, display found
// with -displayfd) with a window manager (openbox), processes started in
// process groups of their own so that ending one ends what it started too, and
// the X tools that drive and watch the program (xdotool, xwininfo, xprop and
// ImageMagick's import for screenshots).
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace gui {

using ::WaitFor;  // the tests' polling wait, as gui::WaitFor too

// A one-shot event, set on one thread and waited for on another.
class Signal {
public:
    void Set();
    bool Wait(int timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// True when the other end of the connected socket has closed it (the next read gives end of file).
bool PeerClosed(int socket);

// A process that leads a process group of its own.
class Process {
public:
    Process() = default;
    ~Process() { Kill(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Starts argv with the test's environment; `passFd`, when given, becomes the child's descriptor 3.
    bool Start(const std::vector<std::string>& argv, int passFd = -1);
    // The exit code (128 + the signal after a signal) once the leader has ended; nothing while it runs.
    std::optional<int> Wait(int timeoutMs);
    // True once a Wait has seen the leader end: the caller has its exit code.
    bool Ended() const { return status_.has_value(); }
    // Ends every process of the group: SIGTERM, then SIGKILL to what is left.
    void Kill();

private:
    int pid_ = -1;
    std::optional<int> status_;
};

// An RGB image, as a screenshot or a rendering gives it.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;         // 3 bytes a pixel, rows top to bottom
    uint32_t At(int x, int y) const;  // 0xRRGGBB
    void Set(int x, int y, uint32_t colour);
};
bool ParsePpm(const std::string& bytes, Image* image);
// Writes the image as PNG (through ImageMagick's convert) or, without it, as PPM; the path written.
std::string SaveImage(const Image& image, const std::string& pathWithoutExtension);

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The bounding box of the pixels of `colour` inside `area`, and how many of them there are.
struct Region {
    Rect box;
    long count = 0;
};
Region ColourRegion(const Image& image, const Rect& area, uint32_t colour);

class Desktop {
public:
    ~Desktop() { Stop(); }
    // Tools that the desktop needs and that are not installed, blank-separated.
    static std::string MissingTools();
    // Starts Xvfb (1280x1024x24, no TCP) and openbox on it (unless told not to)
    // and points DISPLAY at it.
    bool Start(std::string* why, bool withWindowManager = true);
    void Stop();

private:
    Process server_;
    Process windowManager_;
    std::string display_;
};

// ---- Watching and driving windows ----

// Visible windows of the program's class; those whose title is exactly `title`;
// its open popup menus.
std::vector<std::string> ProgramWindows();
std::vector<std::string> FindWindows(const std::string& title);
std::vector<std::string> PopupMenus();
// The first such window, waited for; empty when none appeared in time.
std::string WaitForWindow(const std::string& title, int timeoutMs);
// The window's area on the screen (the window manager's frame not included).
std::optional<Rect> WindowRect(const std::string& window);
// Width and height as xdotool reports them.
std::optional<Rect> WindowSize(const std::string& window);
// Gives the window the input focus through the window manager and waits until it has it.
bool Activate(const std::string& window);
std::string WindowProperty(const std::string& window, const std::string& property);
// The height of the window manager's frame above the window (its title bar included).
std::optional<int> FrameTop(const std::string& window);
// Runs xdotool with these arguments; true when it succeeded.
bool Xdotool(const std::vector<std::string>& arguments);
std::optional<Image> Screenshot();

}  // namespace gui
