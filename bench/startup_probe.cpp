// Starts a program and reports when its first top-level window (a splash
// screen aside) is mapped:
//
//   startup_probe COMMAND [ARGUMENT...]
//
// Prints "exec T pid N" when the program is started and "mapped T" when a window
// whose _NET_WM_PID is the program's (or lies inside one, for a window manager
// that reparents it) and that is not a splash screen becomes viewable, T in
// seconds of CLOCK_MONOTONIC; then it waits for the program and passes its
// exit status on. The flood host prints
// the same clock, so a caller can take start-up to be from exec until both the
// window is mapped and the host has its first answer.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include "bench/x_window.h"

namespace {

double Monotonic() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The window or one of its descendants belongs to `pid` and is not a splash screen.
bool OwnedBy(Display* display, Window window, Atom pidAtom, pid_t pid, int depth = 0) {
    if (HasPid(display, window, pidAtom, pid)) return !IsSplash(display, window);
    if (depth > 3) return false;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) found = OwnedBy(display, children[i], pidAtom, pid, depth + 1);
    if (children) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COMMAND [ARGUMENT...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: cannot open the display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double started = Monotonic();
    const pid_t pid = fork();
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[1], argv + 1);
        std::perror("startup_probe: exec");
        _exit(127);
    }
    std::printf("exec %.6f pid %d\n", started, int(pid));
    std::fflush(stdout);
    for (bool mapped = false; !mapped;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify) continue;
        // The property may be set only just before the map: read it now.
        const Window window = event.xmap.window;
        if (Viewable(display, window) && OwnedBy(display, window, pidAtom, pid)) {
            std::printf("mapped %.6f\n", Monotonic());
            std::fflush(stdout);
            mapped = true;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }
    XCloseDisplay(display);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
