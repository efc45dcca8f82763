// What the desktop lets a program do with its windows. Kept apart from the
// other files because the X11 headers define names (None, Status, Bool) that
// the layer's own records use.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace gtkbackend {
bool CanPlaceWindows();
bool DesktopKeepsSizeLimits();
}

// On X11 a window goes where the program moves it; elsewhere (Wayland) the
// compositor places every window itself.
bool gtkbackend::CanPlaceWindows() {
#ifdef GDK_WINDOWING_X11
    return GDK_IS_X11_DISPLAY(gdk_display_get_default());
#else
    return false;
#endif
}

// An X11 window manager keeps a window within its size hints, a maximised one
// too; a Wayland compositor chooses a maximised or tiled window's size itself.
bool gtkbackend::DesktopKeepsSizeLimits() { return CanPlaceWindows(); }
