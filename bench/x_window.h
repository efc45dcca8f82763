// What the desktop probes (startup_probe, latency_probe) ask of an X window:
// its properties, whose process it is, whether it is a splash screen and
// whether it is viewable.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <algorithm>
#include <vector>

// The 32-bit items of a window property of type `type`, at most `most` of them.
inline std::vector<unsigned long> Property(Display* display, Window window, Atom property, Atom type, long most) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32)
        items.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return items;
}

// The window's _NET_WM_PID (`pidAtom`) is `pid`.
inline bool HasPid(Display* display, Window window, Atom pidAtom, pid_t pid) {
    const std::vector<unsigned long> pids = Property(display, window, pidAtom, XA_CARDINAL, 1);
    return pids.size() == 1 && pid_t(pids[0]) == pid;
}

// A splash screen (_NET_WM_WINDOW_TYPE_SPLASH) is not the program's window.
inline bool IsSplash(Display* display, Window window) {
    const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom splash = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
    const std::vector<unsigned long> types = Property(display, window, typeAtom, XA_ATOM, 8);
    return std::find(types.begin(), types.end(), splash) != types.end();
}

inline bool Viewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}
