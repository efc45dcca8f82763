// Keystroke-to-glyph latency of a terminal on an X display, against
// bench/echo_host: starts the terminal, types keys into its window with XTest
// and times each until the echoed glyph is on the screen, as the X server's
// damage reports on the root window and the pixels of the echo's cell show.
//
//   latency_probe [--keys N] [--ready FILE] -- COMMAND [ARGUMENT...]
//
// It waits for the command's window (as startup_probe finds it), activates it,
// waits until FILE (the host's output) holds "accepted", and types warm-up
// keys: their echoes find the cell of row 1, column 70 (what changes in the top
// third of the window) and the look of each glyph in it. Then it types '.',
// which starts the host's stream if it has one, and N keys (200 by default)
// one after another, each a random 15 to 35 ms after the last one's glyph
// showed; a key's time runs from just before XTest sends it to the first
// damage report after which the cell shows its glyph. Prints one line per key,
// "key I MS", then "done"; a key not seen within a second prints "key I -".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/x_window.h"

namespace {

constexpr char Glyphs[] = "mwgx";  // the keys measured, in turn: each differs from the one before
constexpr double SeenWithin = 1.0;  // seconds: a key's echo not on screen by then is lost

double Monotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    bool Empty() const { return width <= 0 || height <= 0; }
    bool Meets(const XRectangle& r) const {
        return r.x < x + width && x < r.x + r.width && r.y < y + height && y < r.y + r.height;
    }
};

Box Union(const Box& a, const Box& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    const int left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    return {left, top, std::max(a.x + a.width, b.x + b.width) - left, std::max(a.y + a.height, b.y + b.height) - top};
}

struct Probe {
    Display* display = nullptr;
    Window root = 0;
    int damageEvent = 0;
    Window window = 0;
    Box cell;
};
Probe probe;

// The pixels of a box of the screen, one 32-bit value each.
std::vector<unsigned long> Pixels(const Box& box) {
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(probe.display, probe.root, box.x, box.y, unsigned(box.width), unsigned(box.height),
                              AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.reserve(size_t(box.width) * size_t(box.height));
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) pixels.push_back(XGetPixel(image, x, y));
    XDestroyImage(image);
    return pixels;
}

// The bounding box of the pixels that differ between two images of `box`.
Box Changed(const Box& box, const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
    Box changed;
    if (a.size() != b.size()) return changed;
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x)
            if (a[size_t(y * box.width + x)] != b[size_t(y * box.width + x)])
                changed = Union(changed, {box.x + x, box.y + y, 1, 1});
    return changed;
}

void TypeKey(char c) {
    const char name[2] = {c, 0};
    const KeyCode code = XKeysymToKeycode(probe.display, XStringToKeysym(c == '.' ? "period" : name));
    XTestFakeKeyEvent(probe.display, code, True, CurrentTime);
    XTestFakeKeyEvent(probe.display, code, False, CurrentTime);
    XFlush(probe.display);
}

// Waits for damage that meets `box` until `done` holds of the box's pixels or
// the deadline passes; the time of the damage report after which it held, or 0.
template <typename Done>
double AwaitDamage(const Box& box, double deadline, Done done) {
    const int fd = ConnectionNumber(probe.display);
    for (;;) {
        while (XPending(probe.display)) {
            const double at = Monotonic();
            XEvent event;
            XNextEvent(probe.display, &event);
            if (event.type != probe.damageEvent + XDamageNotify) continue;
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (box.Meets(damage.area) && done(Pixels(box))) return at;
        }
        const double left = deadline - Monotonic();
        if (left <= 0) return 0;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, int(left * 1000) + 1);
    }
}

// Drops what damage has been reported so far.
void DrainEvents() {
    XSync(probe.display, False);
    while (XPending(probe.display)) {
        XEvent event;
        XNextEvent(probe.display, &event);
    }
}

// The viewable top-level window (a child of the root, or of a frame the window
// manager put around it) that belongs to `pid` and is not a splash screen.
Window FindWindow(pid_t pid) {
    const Atom pidAtom = XInternAtom(probe.display, "_NET_WM_PID", False);
    std::vector<Window> pending{probe.root};
    for (int depth = 0; depth < 3 && !pending.empty(); ++depth) {
        std::vector<Window> next;
        for (Window parent : pending) {
            Window r = 0, p = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(probe.display, parent, &r, &p, &children, &count)) continue;
            for (unsigned i = 0; i < count; ++i) {
                const Window w = children[i];
                if (HasPid(probe.display, w, pidAtom, pid) && Viewable(probe.display, w) &&
                    !IsSplash(probe.display, w)) {
                    XFree(children);
                    return w;
                }
                next.push_back(w);
            }
            if (children) XFree(children);
        }
        pending = next;
    }
    return 0;
}

// Asks the window manager to activate the window, as a pager would.
void Activate(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(probe.display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(probe.display, probe.root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XRaiseWindow(probe.display, window);
    XFlush(probe.display);
}

// The window's place on the screen and its size.
Box Geometry(Window window) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(probe.display, window, &attributes)) return {};
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(probe.display, window, probe.root, 0, 0, &x, &y, &child);
    return {x, y, attributes.width, attributes.height};
}

bool FileHas(const char* path, const char* text) {
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line))
        if (line == text) return true;
    return false;
}

void Sleep(double seconds) {
    const timespec t{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    nanosleep(&t, nullptr);
}

// Warm-up: the echoes of the glyphs, each twice, show where the cell is (what
// changes in the top third of the window) and how each glyph looks in it.
bool FindCell(const Box& window, std::vector<std::vector<unsigned long>>* looks) {
    const Box top{window.x, window.y, window.width, window.height / 3};
    Box cell;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t g = 0; g + 1 < sizeof Glyphs; ++g) {
            const std::vector<unsigned long> before = Pixels(top);
            DrainEvents();
            TypeKey(Glyphs[g]);
            // Settled: no damage in the top third for 150 ms after the first change.
            std::vector<unsigned long> after = before;
            const double changed = AwaitDamage(top, Monotonic() + 3, [&](const std::vector<unsigned long>& now) {
                if (now == before) return false;
                after = now;
                return true;
            });
            if (!changed) {
                std::fprintf(stderr, "latency_probe: no echo of warm-up key %c\n", Glyphs[g]);
                return false;
            }
            Sleep(0.15);
            after = Pixels(top);
            if (pass == 0) cell = Union(cell, Changed(top, before, after));
        }
    if (cell.Empty()) return false;
    probe.cell = cell;
    for (size_t g = 0; g + 1 < sizeof Glyphs; ++g) {
        DrainEvents();
        TypeKey(Glyphs[g]);
        Sleep(0.15);
        looks->push_back(Pixels(cell));
    }
    for (size_t a = 0; a < looks->size(); ++a)
        for (size_t b = a + 1; b < looks->size(); ++b)
            if ((*looks)[a] == (*looks)[b]) {
                std::fprintf(stderr, "latency_probe: two glyphs look the same in the cell\n");
                return false;
            }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int keys = 200;
    const char* ready = nullptr;
    int first = 1;
    for (; first < argc && std::strcmp(argv[first], "--"); ++first) {
        if (!std::strcmp(argv[first], "--keys") && first + 1 < argc)
            keys = std::atoi(argv[++first]);
        else if (!std::strcmp(argv[first], "--ready") && first + 1 < argc)
            ready = argv[++first];
        else {
            std::fprintf(stderr, "usage: %s [--keys N] [--ready FILE] -- COMMAND [ARGUMENT...]\n", argv[0]);
            return 2;
        }
    }
    if (first + 1 >= argc) {
        std::fprintf(stderr, "latency_probe: no command\n");
        return 2;
    }
    probe.display = XOpenDisplay(nullptr);
    int errorBase = 0, major = 0, minor = 0, xtestEvent = 0, xtestError = 0;
    if (!probe.display || !XDamageQueryExtension(probe.display, &probe.damageEvent, &errorBase) ||
        !XTestQueryExtension(probe.display, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "latency_probe: no display with the DAMAGE and XTEST extensions\n");
        return 2;
    }
    probe.root = DefaultRootWindow(probe.display);
    XDamageCreate(probe.display, probe.root, XDamageReportRawRectangles);

    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(probe.display));
        execvp(argv[first + 1], argv + first + 1);
        std::perror("latency_probe: exec");
        _exit(127);
    }
    int status = 0;
    const auto fail = [&](const char* why) {
        std::fprintf(stderr, "latency_probe: %s\n", why);
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        return 1;
    };
    for (const double deadline = Monotonic() + 10; !(probe.window = FindWindow(pid));) {
        if (Monotonic() > deadline || waitpid(pid, &status, WNOHANG) == pid) return fail("no window");
        Sleep(0.02);
    }
    for (const double deadline = Monotonic() + 10; ready && !FileHas(ready, "accepted");) {
        if (Monotonic() > deadline) return fail("the host never had its connection");
        Sleep(0.02);
    }
    Activate(probe.window);
    Sleep(0.5);  // the window is active and has drawn what the host set up
    std::vector<std::vector<unsigned long>> looks;
    if (!FindCell(Geometry(probe.window), &looks)) return fail("cannot find the echo's cell");
    std::fprintf(stderr, "latency_probe: the cell is %dx%d at %d,%d\n", probe.cell.width, probe.cell.height,
                 probe.cell.x, probe.cell.y);
    TypeKey('.');
    Sleep(0.3);  // the stream, if any, has begun
    std::mt19937 generator{unsigned(pid)};
    std::uniform_real_distribution<double> pause(0.015, 0.035);
    for (int i = 0; i < keys; ++i) {
        const size_t g = size_t(i) % (sizeof Glyphs - 1);
        Sleep(pause(generator));
        DrainEvents();
        const double sent = Monotonic();
        TypeKey(Glyphs[g]);
        const double seen = AwaitDamage(probe.cell, sent + SeenWithin,
                                        [&](const std::vector<unsigned long>& now) { return now == looks[g]; });
        if (seen)
            std::printf("key %d %.3f\n", i, (seen - sent) * 1000);
        else
            std::printf("key %d -\n", i);
        std::fflush(stdout);
    }
    std::printf("done\n");
    std::fflush(stdout);
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    XCloseDisplay(probe.display);
    return 0;
}
