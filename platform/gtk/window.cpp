// Top-level windows on the desktop: a GtkWindow holding the menu bar, the
// client area (a drawing area that shows the window's surface) and the
// vertical scroll bar. The layer's outer rectangle is the GtkWindow's content:
// the window manager's frame and title bar lie outside it. Keys are taken on
// the GtkWindow before GTK's own handling, so menu mnemonics never steal the
// program's accelerators; those that can compose pass through the window's
// input method first (input_method.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/core/surface.h"
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/keys.h"

namespace {

constexpr int WheelLines = 3;  // scroll-bar lines per wheel notch
constexpr guint FrameMs = 17;  // one frame of a 60 Hz display, rounded up: a flood presents no more often
constexpr gint64 PromptGap = 1000;  // microseconds: the least time between two presents of an awaited echo
constexpr int ArrowIconSize = 10;  // pixels of the scroll bar's arrow images
constexpr int DeactivateDelay = 150;  // ms: focus moving between our own windows is no deactivation
constexpr guint RepeatDelay = 350;  // ms before a held scroll-bar arrow repeats
constexpr guint RepeatPeriod = 50;  // ms between repeated lines
const char* const ArrowCodeKey = "orvandale-scroll-code";

HWND HwndOf(gpointer data) { return static_cast<HWND>(data); }

// The scroll box of a fixed size: a tenth of the bar's range.
double PageOf(const ScrollBarState& s) { return std::max(1, (s.maxPos - s.minPos + 1) / 10); }

bool AnyOfOursActive() {
    for (const auto& [hwnd, native] : gtkState.windows)
        if (native.window && gtk_window_is_active(GTK_WINDOW(native.window))) return true;
    return false;
}

// A menu of ours (a popup menu, the menu bar's) holds the keyboard: the focus it
// took is no other program's activation, as a menu takes none on the original.
bool OurMenuHasTheKeyboard() {
    // Between the popup's showing and its grab the focus may already have left:
    // on a slow machine that gap outlasts the deactivation delay.
    if (gtkbackend::PopupMenuOpen()) return true;
    GtkWidget* grab = gtk_grab_get_current();
    if (!grab) return false;
    GtkWidget* top = gtk_widget_get_toplevel(grab);
    return GTK_IS_MENU_SHELL(grab) ||
           (GTK_IS_WINDOW(top) && gtk_window_get_window_type(GTK_WINDOW(top)) == GTK_WINDOW_POPUP);
}

// Looked at again while a menu is open: it may close into another program.
gboolean CheckDeactivated(gpointer) {
    if (OurMenuHasTheKeyboard()) return G_SOURCE_CONTINUE;
    gtkState.deactivateCheck = 0;
    if (!AnyOfOursActive() && windowManager.active) core::UserDeactivate();
    return G_SOURCE_REMOVE;
}

gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) {
    g_clear_handle_id(&gtkState.deactivateCheck, g_source_remove);
    const HWND hwnd = HwndOf(data);
    if (core::Live(hwnd) && windowManager.active != hwnd) core::UserActivate(hwnd);
    gtkbackend::InputMethodFocus(hwnd, true);
    return FALSE;
}

gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) {
    gtkbackend::InputMethodFocus(HwndOf(data), false);
    if (!gtkState.deactivateCheck) gtkState.deactivateCheck = g_timeout_add(DeactivateDelay, CheckDeactivated, nullptr);
    return FALSE;
}

// The native window went without the core asking (its X window was destroyed
// from outside): what is left of it is forgotten and the program is asked to close.
void OnNativeDestroyed(GtkWidget* widget, gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native || native->window != widget) return;
    gtkbackend::ReleaseSources(*native);
    gtkState.windows.erase(hwnd);
    core::UserClose(hwnd);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    core::UserClose(HwndOf(data));
    return TRUE;  // the program decides
}

// Tells the core of a place, size or state the desktop gave, which the core is
// not to hand back to the desktop meanwhile; the window may be gone afterwards.
template <typename Report>
void ReportFromDesktop(HWND hwnd, NativeWindow* native, Report report) {
    native->reportingSize = true;
    report();
    if (NativeWindow* again = gtkbackend::Native(hwnd)) again->reportingSize = false;
}

// The content's top-left corner on the screen is the layer's outer rectangle's.
gboolean OnConfigure(GtkWidget* window, GdkEventConfigure*, gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    if (!native || !gdkWindow || !core::Live(hwnd)) return FALSE;
    int x = 0, y = 0, dx = 0, dy = 0;
    gdk_window_get_origin(gdkWindow, &x, &y);
    gtk_widget_translate_coordinates(native->content, window, 0, 0, &dx, &dy);
    native->knownX = x + dx;
    native->knownY = y + dy;
    if (hwnd->rect.left != native->knownX || hwnd->rect.top != native->knownY)
        ReportFromDesktop(hwnd, native, [&] { core::UserMoved(hwnd, native->knownX, native->knownY); });
    return FALSE;
}

// The window manager maximised the window or restored it (its title bar's
// button, a double click): the core hears it as the maximise button, so that
// IsZoomed and WM_SIZE say what the desktop shows; the place and size the
// desktop gave come with the configure and allocation that follow.
gboolean OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native || !(event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED)) return FALSE;
    native->maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
    const WindowObject* w = core::Live(hwnd);
    if (!w || w->zoomed == native->maximized) return FALSE;
    ReportFromDesktop(hwnd, native, [&] { core::UserMaximize(hwnd, native->maximized); });
    return FALSE;
}

// A window in a size of the compositor's choosing: maximised, full screen or
// tiled against a screen edge.
bool SizedByDesktop(GtkWidget* window) {
    GdkWindow* gdkWindow = gtk_widget_get_window(window);
    constexpr auto states = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN |
                                           GDK_WINDOW_STATE_TILED);
    return gdkWindow && (gdk_window_get_state(gdkWindow) & states);
}

// Where the desktop does not keep the window within its maximum size (see
// ApplyHints), a window the user made larger goes back to the size the core
// allowed once the desktop has given it, unless the compositor chose the size.
gboolean ShrinkToAllowedSize(gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    const WindowObject* w = core::Live(hwnd);
    if (!native || !w) return G_SOURCE_REMOVE;
    native->shrinkPending = 0;
    if (!SizedByDesktop(native->window))
        gtk_window_resize(GTK_WINDOW(native->window), std::max(1, w->rect.right - w->rect.left),
                          std::max(1, w->rect.bottom - w->rect.top));
    return G_SOURCE_REMOVE;
}

// The content box got the size the desktop gave the window: the core decides
// what it allows. A larger box (a maximised window on Wayland) shows the
// client area at its top-left corner.
void OnContentAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    const WindowObject* w = core::Live(hwnd);
    if (!native || !w || native->reportingSize) return;
    if (allocation->width == w->rect.right - w->rect.left && allocation->height == w->rect.bottom - w->rect.top)
        return;
    ReportFromDesktop(hwnd, native, [&] { core::UserResize(hwnd, allocation->width, allocation->height); });
    w = core::Live(hwnd);
    native = gtkbackend::Native(hwnd);
    if (!w || !native || gtkbackend::DesktopKeepsSizeLimits() || SizedByDesktop(native->window)) return;
    const bool larger = allocation->width > w->rect.right - w->rect.left || allocation->height > w->rect.bottom - w->rect.top;
    if (larger && !native->shrinkPending) native->shrinkPending = g_idle_add(ShrinkToAllowedSize, hwnd);
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native) return FALSE;
    if (native->replayingKey) return FALSE;  // handed back to GTK to open the menu bar
    if (event->type == GDK_KEY_PRESS) {
        if (native->lastKey) gdk_event_free(native->lastKey);
        native->lastKey = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    gtkbackend::ReportTypedKey(*native, event);
    return TRUE;
}

// ---- The client area ----

UINT ButtonMessage(guint button, bool press) {
    if (button < 1 || button > std::size(mouseButtons)) return 0;
    const MouseButton& b = mouseButtons[button - 1];
    return press ? b.down : b.up;
}

gboolean OnButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    const HWND hwnd = HwndOf(data);
    if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE) return TRUE;  // double clicks
    const bool press = event->type == GDK_BUTTON_PRESS;
    if (press) {
        gtk_widget_grab_focus(widget);
        if (gtkState.lastButton) gdk_event_free(gtkState.lastButton);
        gtkState.lastButton = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    }
    if (const UINT message = ButtonMessage(event->button, press))
        core::InputMouse(hwnd, message, int(std::floor(event->x)), int(std::floor(event->y)),
                         gtkbackend::Modifiers(event->state));
    return TRUE;
}

gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer data) {
    core::InputMouse(HwndOf(data), WM_MOUSEMOVE, int(std::floor(event->x)), int(std::floor(event->y)),
                     gtkbackend::Modifiers(event->state));
    return TRUE;
}

gboolean OnWheel(GtkWidget*, GdkEventScroll* event, gpointer data) {
    const HWND hwnd = HwndOf(data);
    WORD code = 0;
    if (event->direction == GDK_SCROLL_UP) code = SB_LINEUP;
    else if (event->direction == GDK_SCROLL_DOWN) code = SB_LINEDOWN;
    else return TRUE;
    if (!(hwnd->style & WS_VSCROLL)) return TRUE;
    for (int i = 0; i < WheelLines && core::Live(hwnd); ++i) core::UserScroll(hwnd, code, 0);
    return TRUE;
}

// ---- Non-client right button: menu bar and scroll bar ----

// The point of `event` in the layer's screen coordinates, by way of the client area.
void ReportNonClient(GtkWidget* widget, const GdkEventButton* event, HWND hwnd) {
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native || !native->drawing) return;
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, native->drawing, int(event->x), int(event->y), &x, &y);
    const POINT origin = core::ClientOrigin(hwnd);
    core::InputNonClientRightButton(hwnd, origin.x + x, origin.y + y);
}

gboolean OnNonClientButton(GtkWidget* widget, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
    ReportNonClient(widget, event, HwndOf(data));
    return TRUE;
}

// A right click above the content: the title bar, where the desktop lets us see it.
gboolean OnWindowButton(GtkWidget* window, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS || event->button != 3) return FALSE;
    NativeWindow* native = gtkbackend::Native(HwndOf(data));
    if (!native) return FALSE;
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(window, native->content, int(event->x), int(event->y), &x, &y);
    if (y >= 0) return FALSE;
    ReportNonClient(window, event, HwndOf(data));
    return TRUE;
}

// ---- The scroll bar ----

WORD ScrollCode(GtkScrollType scroll) {
    switch (scroll) {
        case GTK_SCROLL_STEP_BACKWARD:
        case GTK_SCROLL_STEP_UP: return SB_LINEUP;
        case GTK_SCROLL_STEP_FORWARD:
        case GTK_SCROLL_STEP_DOWN: return SB_LINEDOWN;
        case GTK_SCROLL_PAGE_BACKWARD:
        case GTK_SCROLL_PAGE_UP: return SB_PAGEUP;
        case GTK_SCROLL_PAGE_FORWARD:
        case GTK_SCROLL_PAGE_DOWN: return SB_PAGEDOWN;
        case GTK_SCROLL_START: return SB_TOP;
        case GTK_SCROLL_END: return SB_BOTTOM;
        default: return SB_ENDSCROLL;
    }
}

// The bar does not move by itself: the window procedure moves it. Only the
// scroll box being dragged follows the pointer until it is let go.
gboolean OnChangeValue(GtkRange*, GtkScrollType scroll, gdouble value, gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    const WindowObject* w = core::Live(hwnd);
    if (!native || !w) return TRUE;
    if (scroll == GTK_SCROLL_JUMP) {
        const int position = std::clamp(int(std::lround(value)), w->vscroll.minPos, w->vscroll.maxPos);
        native->dragging = true;
        native->dragPosition = position;
        core::UserScroll(hwnd, SB_THUMBTRACK, position);
        return FALSE;
    }
    core::UserScroll(hwnd, ScrollCode(scroll), 0);
    return TRUE;
}

gboolean OnScrollRelease(GtkWidget*, GdkEventButton*, gpointer data) {
    const HWND hwnd = HwndOf(data);
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native || !native->dragging) return FALSE;
    native->dragging = false;
    core::UserScroll(hwnd, SB_THUMBPOSITION, native->dragPosition);
    if (core::Live(hwnd)) core::UserScroll(hwnd, SB_ENDSCROLL, 0);
    // The bar shows the position the window procedure left it at.
    if (NativeWindow* again = gtkbackend::Native(hwnd)) gtkbackend::UpdateScrollBar(hwnd, *again);
    return FALSE;
}

// The arrows: a line at the press, then more lines while the button is held.
struct ArrowRepeat {
    HWND hwnd = nullptr;
    WORD code = 0;
    guint timer = 0;
};
ArrowRepeat arrowRepeat;

void StopArrowRepeat() {
    if (arrowRepeat.timer) g_source_remove(arrowRepeat.timer);
    arrowRepeat = {};
}

gboolean RepeatArrow(gpointer first) {
    if (!core::Live(arrowRepeat.hwnd)) {
        arrowRepeat = {};
        return G_SOURCE_REMOVE;
    }
    core::UserScroll(arrowRepeat.hwnd, arrowRepeat.code, 0);
    if (first) {
        arrowRepeat.timer = g_timeout_add(RepeatPeriod, RepeatArrow, nullptr);
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

gboolean OnArrowPress(GtkWidget* arrow, GdkEventButton* event, gpointer data) {
    if (event->button == 3) return OnNonClientButton(arrow, event, data);
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return TRUE;
    StopArrowRepeat();
    arrowRepeat.hwnd = HwndOf(data);
    arrowRepeat.code = WORD(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(arrow), ArrowCodeKey)));
    core::UserScroll(arrowRepeat.hwnd, arrowRepeat.code, 0);
    if (core::Live(arrowRepeat.hwnd)) arrowRepeat.timer = g_timeout_add(RepeatDelay, RepeatArrow, GINT_TO_POINTER(1));
    return FALSE;  // the button shows itself pressed
}

gboolean OnArrowRelease(GtkWidget*, GdkEventButton* event, gpointer) {
    if (event->button == 1) StopArrowRepeat();
    return FALSE;
}

// The arrow is drawn by the theme's own arrow rendering: an icon would load
// the SVG renderer and its libraries, megabytes for two small triangles.
gboolean DrawArrow(GtkWidget* widget, cairo_t* cr, gpointer up) {
    const int width = gtk_widget_get_allocated_width(widget), height = gtk_widget_get_allocated_height(widget);
    const double size = std::min({width, height, ArrowIconSize});
    gtk_render_arrow(gtk_widget_get_style_context(widget), cr, up ? 0 : G_PI, (width - size) / 2, (height - size) / 2,
                     size);
    return FALSE;
}

GtkWidget* NewArrow(WORD code) {
    GtkWidget* arrow = gtk_button_new();
    GtkWidget* image = gtk_drawing_area_new();
    gtk_widget_set_size_request(image, ArrowIconSize, ArrowIconSize);
    g_signal_connect(image, "draw", G_CALLBACK(DrawArrow), GINT_TO_POINTER(code == SB_LINEUP));
    gtk_container_add(GTK_CONTAINER(arrow), image);
    gtk_button_set_relief(GTK_BUTTON(arrow), GTK_RELIEF_NONE);
    gtk_widget_set_can_focus(arrow, FALSE);
    gtk_widget_set_focus_on_click(arrow, FALSE);
    gtk_style_context_add_class(gtk_widget_get_style_context(arrow), "orvandale-arrow");
    g_object_set_data(G_OBJECT(arrow), ArrowCodeKey, GUINT_TO_POINTER(unsigned(code)));
    return arrow;
}

void UseTextCursor(GtkWidget* widget, gpointer) {
    GdkCursor* beam = gdk_cursor_new_from_name(gtk_widget_get_display(widget), "text");
    gdk_window_set_cursor(gtk_widget_get_window(widget), beam);
    if (beam) g_object_unref(beam);
}

void ApplyHints(HWND hwnd, NativeWindow& native) {
    const WindowObject* w = core::Live(hwnd);
    const bool sizable = w->style & WS_THICKFRAME;
    gtk_window_set_resizable(GTK_WINDOW(native.window), sizable);
    if (!sizable) return;
    const MINMAXINFO info = core::SizeLimits(hwnd);
    GdkGeometry geometry{};
    geometry.min_width = std::max(1, info.ptMinTrackSize.x);
    geometry.min_height = std::max(1, info.ptMinTrackSize.y);
    geometry.max_width = std::max(geometry.min_width, info.ptMaxTrackSize.x);
    geometry.max_height = std::max(geometry.min_height, info.ptMaxTrackSize.y);
    // A Wayland compositor gives a maximised window a size of its own and ends
    // the program when the window does not take it, while GTK holds a window to
    // its maximum size even then: there the maximum is not handed to GTK, and
    // the client area keeps its size inside a larger window (OnContentAllocate).
    const bool withMaximum = gtkbackend::DesktopKeepsSizeLimits();
    gtk_window_set_geometry_hints(GTK_WINDOW(native.window), nullptr, &geometry,
                                  GdkWindowHints(GDK_HINT_MIN_SIZE | (withMaximum ? GDK_HINT_MAX_SIZE : 0)));
}

// The colour most pixels of the surface's right-hand column have: the
// background of the last column of cells, whatever a cell or two there shows.
uint32_t EdgeColour(cairo_surface_t* image) {
    cairo_surface_flush(image);
    const int x = cairo_image_surface_get_width(image) - 1, height = cairo_image_surface_get_height(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    std::vector<uint32_t> column(size_t(std::max(0, height)));
    for (int y = 0; y < height; ++y) std::memcpy(&column[size_t(y)], data + y * stride + x * 4, sizeof(uint32_t));
    std::ranges::sort(column);
    uint32_t best = 0xFFFFFFFF;
    size_t bestRun = 0;
    for (size_t i = 0; i < column.size();) {
        size_t j = i;
        while (j < column.size() && column[j] == column[i]) ++j;
        if (j - i > bestRun) bestRun = j - i, best = column[i];
        i = j;
    }
    return best;
}

// The area of a drawing area beyond the surface (a window that Wayland
// maximised keeps its cells at the top-left) in the colour of the cells' background.
void FillBeyondSurface(GtkWidget* widget, cairo_t* cr, cairo_surface_t* image, int width, int height) {
    const int shownWidth = gtk_widget_get_allocated_width(widget), shownHeight = gtk_widget_get_allocated_height(widget);
    if ((shownWidth <= width && shownHeight <= height) || width <= 0 || height <= 0) return;
    const uint32_t argb = EdgeColour(image);
    cairo_save(cr);
    cairo_set_source_rgb(cr, ((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0);
    cairo_rectangle(cr, width, 0, std::max(0, shownWidth - width), shownHeight);
    cairo_rectangle(cr, 0, height, width, std::max(0, shownHeight - height));
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace

// The scroll bar: GTK's bar without its steppers (they scroll smoothly while
// held, where the terminal wants whole lines), between arrows of our own.
GtkWidget* gtkbackend::NewScrollColumn(GtkAdjustment* adjustment, GtkWidget** bar, GtkWidget** up, GtkWidget** down) {
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(column), "orvandale-scroll");
    *bar = gtk_scrollbar_new(GTK_ORIENTATION_VERTICAL, adjustment);
    *up = NewArrow(SB_LINEUP);
    *down = NewArrow(SB_LINEDOWN);
    gtk_box_pack_start(GTK_BOX(column), *up, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), *bar, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(column), *down, FALSE, FALSE, 0);
    return column;
}

guint gtkbackend::BaseKeyval(const GdkEventKey* event) {
    guint base = event->keyval;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
    gdk_keymap_translate_keyboard_state(keymap, event->hardware_keycode, GdkModifierType(0), event->group, &base,
                                        nullptr, nullptr, nullptr);
    return base;
}

TranslatedKey gtkbackend::TranslateKeyEvent(const GdkEventKey* event) {
    return TranslateKey(event->keyval, BaseKeyval(event), Modifiers(event->state));
}

void gtkbackend::ReportKey(const GdkEventKey* event) {
    const TranslatedKey key = TranslateKeyEvent(event);
    if (key.virtualKey)
        core::InputKey(key.virtualKey, key.character, Modifiers(event->state), event->type == GDK_KEY_PRESS);
}

unsigned gtkbackend::Modifiers(guint state) {
    unsigned modifiers = 0;
    if (state & GDK_SHIFT_MASK) modifiers |= ModShift;
    if (state & GDK_CONTROL_MASK) modifiers |= ModControl;
    if (state & GDK_MOD1_MASK) modifiers |= ModAlt;
    if (state & GDK_BUTTON1_MASK) modifiers |= ModLeftButton;
    if (state & GDK_BUTTON3_MASK) modifiers |= ModRightButton;
    if (state & GDK_BUTTON2_MASK) modifiers |= ModMiddleButton;
    return modifiers;
}

gboolean gtkbackend::DrawSurface(GtkWidget* widget, cairo_t* cr, gpointer data) {
    const HWND hwnd = HwndOf(data);
    const WindowObject* w = core::Live(hwnd);
    if (!w || !w->surface) return FALSE;
    if (NativeWindow* native = Native(hwnd)) {
        native->presentPending = native->wholePending = false;
        native->presentedAt = g_get_monotonic_time();
        StopPresentTimers(*native);
    }
    const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
    cairo_surface_t* image = RasterizeSurface(w->surface, scale);
    if (image) {
        cairo_save(cr);
        cairo_scale(cr, 1.0 / scale, 1.0 / scale);
        cairo_set_source_surface(cr, image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, 0, 0, SurfaceWidth(w->surface) * scale, SurfaceHeight(w->surface) * scale);
        cairo_fill(cr);
        cairo_restore(cr);
        FillBeyondSurface(widget, cr, image, SurfaceWidth(w->surface), SurfaceHeight(w->surface));
    }
    // The caret: a solid bar that inverts what lies under it, only in the active window.
    if (caret.owner == hwnd && caret.visible && gtkState.caretBlinkOn && core::TopLevelOf(hwnd) == windowManager.active) {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, caret.pos.x, caret.pos.y, caret.width, caret.height);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    return TRUE;
}

namespace {

// Draws what is marked of the client area from the surface as it stands and
// sends it to the display.
void PresentNow(NativeWindow& native) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gtk_widget_get_window(native.drawing), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gdk_display_flush(gtk_widget_get_display(native.drawing));
}

// A present still pending when its timer is due; the timer is at a higher
// priority than the sockets' watches, so a flood of output does not hold it off.
gboolean PresentWhenDue(HWND hwnd, guint NativeWindow::*timer) {
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native) return G_SOURCE_REMOVE;
    native->*timer = 0;  // this source ends here: the draw must not remove it
    if (native->presentPending && native->drawing && gtk_widget_get_mapped(native->drawing)) PresentNow(*native);
    return G_SOURCE_REMOVE;
}

gboolean FrameDue(gpointer data) { return PresentWhenDue(HwndOf(data), &NativeWindow::frameTimer); }
gboolean PromptDue(gpointer data) { return PresentWhenDue(HwndOf(data), &NativeWindow::promptTimer); }

// Marks `area` of the client area (null: all of it) for the next present, so
// that a change of a few cells (an echo, the caret) sends the display only
// those. Once all of it is marked, nothing more is asked of GTK until it is
// drawn: a flood repaints the whole window many times a frame.
void QueueArea(HWND hwnd, const RECT* area) {
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native || !native->drawing) return;
    if (!native->wholePending) {
        if (area)
            gtk_widget_queue_draw_area(native->drawing, area->left, area->top, area->right - area->left,
                                       area->bottom - area->top);
        else
            gtk_widget_queue_draw(native->drawing);
        native->wholePending = !area;
    }
    native->presentPending = true;
    if (!native->frameTimer && gtk_widget_get_mapped(native->drawing))
        native->frameTimer = g_timeout_add_full(G_PRIORITY_HIGH, FrameMs, FrameDue, hwnd, nullptr);
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

// Drawing only marks the client area for the next frame. When the frame clock
// does not get to it within a frame (the program is busy reading a flood of
// output and GTK's drawing, at idle priority, waits behind the socket), a
// timer presents it, so a flood shows at most one present per frame. Nothing
// here reads the clock: this runs for every line of a flood.
void gtkbackend::QueuePresent(HWND hwnd) { QueueArea(hwnd, nullptr); }

// Only what drawing changed on the surface is marked; all of the client area
// when it all changed.
void gtkbackend::QueueDrawnPresent(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || !w->surface) return;
    const RECT area = TakeSurfaceDamage(w->surface);
    if (IsEmpty(area)) return;
    const bool all = area.left <= 0 && area.top <= 0 && area.right >= SurfaceWidth(w->surface) &&
                     area.bottom >= SurfaceHeight(w->surface);
    QueueArea(hwnd, all ? nullptr : &area);
}

// The host's echo of what the user just sent: presented now, or a millisecond
// after the last present while output keeps coming, never at the next frame.
// While the desktop's size is being reported the drawing was done inside GTK's
// allocation, which is no place to draw the window: then the loop presents it.
void gtkbackend::PresentAwaited(HWND hwnd) {
    QueueDrawnPresent(hwnd);
    NativeWindow* native = Native(hwnd);
    if (!native || !native->drawing || !gtk_widget_get_mapped(native->drawing)) return;
    const bool recent = g_get_monotonic_time() - native->presentedAt < PromptGap;
    if (!recent && !native->reportingSize)
        PresentNow(*native);  // the draw stops a prompt timer still pending
    else if (!native->promptTimer)
        native->promptTimer = g_timeout_add_full(G_PRIORITY_HIGH, recent ? 1 : 0, PromptDue, hwnd, nullptr);
}

void gtkbackend::StopPresentTimers(NativeWindow& native) {
    g_clear_handle_id(&native.frameTimer, g_source_remove);
    g_clear_handle_id(&native.promptTimer, g_source_remove);
}

void gtkbackend::ReleaseSources(NativeWindow& native) {
    if (native.lastKey) gdk_event_free(native.lastKey);
    native.lastKey = nullptr;
    StopPresentTimers(native);
    g_clear_handle_id(&native.shrinkPending, g_source_remove);
}

void gtkbackend::UpdateScrollBar(HWND hwnd, NativeWindow& native) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || !native.adjustment || native.dragging) return;
    const ScrollBarState& s = w->vscroll;
    const double page = PageOf(s);
    gtk_adjustment_configure(native.adjustment, s.pos, s.minPos, std::max(s.minPos, s.maxPos) + page, 1,
                             std::max(1.0, page), page);
}

void gtkbackend::PlaceTopLevel(HWND hwnd, NativeWindow& native) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || !native.window) return;
    ApplyHints(hwnd, native);
    const int width = std::max(1, w->rect.right - w->rect.left);
    const int height = std::max(1, w->rect.bottom - w->rect.top);
    if (native.kind == NativeKind::TopLevel) {
        int shownWidth = 0, shownHeight = 0;
        gtk_window_get_size(GTK_WINDOW(native.window), &shownWidth, &shownHeight);
        if (shownWidth != width || shownHeight != height) gtk_window_resize(GTK_WINDOW(native.window), width, height);
    } else {
        gtk_widget_set_size_request(native.content, std::max(1, w->clientWidth), std::max(1, w->clientHeight));
    }
    // Where the compositor places every window, a place asked for is not passed on.
    if (CanPlaceWindows() && (native.knownX != w->rect.left || native.knownY != w->rect.top)) {
        gtk_window_move(GTK_WINDOW(native.window), w->rect.left, w->rect.top);
        native.knownX = w->rect.left;
        native.knownY = w->rect.top;
    }
    // The window manager's maximised state follows the core's (ShowWindow with SW_SHOWMAXIMIZED).
    if (native.kind == NativeKind::TopLevel && w->zoomed != native.maximized) {
        if (w->zoomed) gtk_window_maximize(GTK_WINDOW(native.window));
        else gtk_window_unmaximize(GTK_WINDOW(native.window));
    }
}

void gtkbackend::ConnectToplevelSignals(HWND hwnd, NativeWindow& native) {
    GtkWidget* window = native.window;
    gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_STATIC);  // positions name the content's corner
    // The core decides which window is active; a window the window manager
    // focused as it appeared would take the keyboard from the one the program chose.
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_widget_add_events(window, GDK_FOCUS_CHANGE_MASK | GDK_STRUCTURE_MASK | GDK_BUTTON_PRESS_MASK);
    g_signal_connect(window, "focus-in-event", G_CALLBACK(OnFocusIn), hwnd);
    g_signal_connect(window, "focus-out-event", G_CALLBACK(OnFocusOut), hwnd);
    g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), hwnd);
    g_signal_connect(window, "destroy", G_CALLBACK(OnNativeDestroyed), hwnd);
    g_signal_connect(window, "configure-event", G_CALLBACK(OnConfigure), hwnd);
    g_signal_connect(window, "window-state-event", G_CALLBACK(OnWindowState), hwnd);
    const WindowObject* w = core::Live(hwnd);
    if (GtkWindow* parent = NativeToplevel(w->owner)) gtk_window_set_transient_for(GTK_WINDOW(window), parent);
    const IconObject* icon = w->windowClass ? w->windowClass->icon : nullptr;
    if (GdkPixbuf* pixbuf = IconPixbuf(icon ? icon->resource : nullptr)) {
        gtk_window_set_icon(GTK_WINDOW(window), pixbuf);
        g_object_unref(pixbuf);
    }
    gtk_window_set_title(GTK_WINDOW(window), ToUtf8(w->text).c_str());
}

void gtkbackend::CreateTopLevel(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    NativeWindow& native = gtkState.windows[hwnd];
    native.kind = NativeKind::TopLevel;
    native.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* window = native.window;
    if ((w->style & WS_POPUP) && (w->style & WS_CAPTION) != WS_CAPTION) gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    ConnectToplevelSignals(hwnd, native);
    // Before the menu bar joins the window, so this handler runs first.
    g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), hwnd);
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKey), hwnd);
    g_signal_connect(window, "button-press-event", G_CALLBACK(OnWindowButton), hwnd);

    native.content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window), native.content);
    g_signal_connect(native.content, "size-allocate", G_CALLBACK(OnContentAllocate), hwnd);
    if (w->menu) {
        native.menuBar = gtk_menu_bar_new();
        gtk_widget_set_size_request(native.menuBar, -1, gtkState.menuHeight);
        gtk_box_pack_start(GTK_BOX(native.content), native.menuBar, FALSE, FALSE, 0);
        g_signal_connect(native.menuBar, "button-press-event", G_CALLBACK(OnNonClientButton), hwnd);
        BuildMenuBar(hwnd, native);
    }
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_pack_start(GTK_BOX(native.content), row, TRUE, TRUE, 0);

    native.drawing = NewClientArea(hwnd);
    gtk_widget_set_can_focus(native.drawing, TRUE);
    gtk_widget_add_events(native.drawing, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                              GDK_SCROLL_MASK);
    g_signal_connect(native.drawing, "draw", G_CALLBACK(DrawSurface), hwnd);
    g_signal_connect(native.drawing, "button-press-event", G_CALLBACK(OnButton), hwnd);
    g_signal_connect(native.drawing, "button-release-event", G_CALLBACK(OnButton), hwnd);
    g_signal_connect(native.drawing, "motion-notify-event", G_CALLBACK(OnMotion), hwnd);
    g_signal_connect(native.drawing, "scroll-event", G_CALLBACK(OnWheel), hwnd);
    gtk_box_pack_start(GTK_BOX(row), native.drawing, TRUE, TRUE, 0);
    if (w->windowClass && w->windowClass->cursor && w->windowClass->cursor->shape == CursorShape::IBeam)
        g_signal_connect(native.drawing, "realize", G_CALLBACK(UseTextCursor), nullptr);
    CreateInputMethod(hwnd, native);

    if (w->style & WS_VSCROLL) {
        native.adjustment = gtk_adjustment_new(0, 0, 101, 1, 10, 1);
        GtkWidget* up = nullptr;
        GtkWidget* down = nullptr;
        GtkWidget* column = NewScrollColumn(native.adjustment, &native.scrollBar, &up, &down);
        NameScrollColumn(native.scrollBar, up, down);
        gtk_widget_set_size_request(column, gtkState.scrollWidth, -1);
        gtk_widget_add_events(native.scrollBar, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_SCROLL_MASK);
        g_signal_connect(native.scrollBar, "change-value", G_CALLBACK(OnChangeValue), hwnd);
        g_signal_connect(native.scrollBar, "button-press-event", G_CALLBACK(OnNonClientButton), hwnd);
        g_signal_connect(native.scrollBar, "button-release-event", G_CALLBACK(OnScrollRelease), hwnd);
        g_signal_connect(native.scrollBar, "scroll-event", G_CALLBACK(OnWheel), hwnd);
        for (GtkWidget* arrow : {up, down}) {
            g_signal_connect(arrow, "button-press-event", G_CALLBACK(OnArrowPress), hwnd);
            g_signal_connect(arrow, "button-release-event", G_CALLBACK(OnArrowRelease), hwnd);
            g_signal_connect(arrow, "scroll-event", G_CALLBACK(OnWheel), hwnd);
        }
        gtk_box_pack_start(GTK_BOX(row), column, FALSE, FALSE, 0);
        UpdateScrollBar(hwnd, native);
    }
    gtk_widget_show_all(native.content);
}

// The caret is drawn when the surface is presented: the window it leaves and
// the window it is in are presented again.
namespace {

// Half a blink period, from the desktop's setting (a whole period, in ms); 0 when
// the desktop asks for a steady caret.
guint CaretBlinkHalfPeriod() {
    gboolean blink = TRUE;
    gint period = 1200;
    g_object_get(gtk_settings_get_default(), "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &period, nullptr);
    return blink && period > 0 ? guint(period / 2) : 0;
}

// The caret shows for half a period and hides for half; one that has just moved
// stays shown, so typing and output never make it flicker.
gboolean BlinkCaret(gpointer) {
    if (!caret.owner) {
        gtkState.caretBlinkTimer = 0;
        gtkState.caretBlinkOn = true;
        return G_SOURCE_REMOVE;
    }
    gtkState.caretBlinkOn = gtkState.caretMoved || !gtkState.caretBlinkOn;
    gtkState.caretMoved = false;
    if (caret.visible) QueueArea(caret.owner, &gtkState.caretShown);
    return G_SOURCE_CONTINUE;
}

}  // namespace

// Where the caret was and where it is are presented again.
void backend::CaretChanged() {
    if (gtkState.caretWindow) QueueArea(gtkState.caretWindow, &gtkState.caretShown);
    gtkState.caretWindow = caret.owner;
    gtkState.caretShown = {caret.pos.x, caret.pos.y, caret.pos.x + caret.width, caret.pos.y + caret.height};
    gtkState.caretBlinkOn = true;
    gtkState.caretMoved = true;
    if (caret.owner && !gtkState.caretBlinkTimer)
        if (const guint half = CaretBlinkHalfPeriod()) gtkState.caretBlinkTimer = g_timeout_add(half, BlinkCaret, nullptr);
    if (!caret.owner) return;
    QueueArea(caret.owner, &gtkState.caretShown);
    gtkbackend::PlaceInputMethod(caret.owner);
    gtkbackend::ScreenMayHaveChanged(caret.owner);
}
