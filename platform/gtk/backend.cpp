// The desktop backend: start-up, metrics measured from GTK's own widgets, the
// dispatch of the core's notifications to the native windows, the clipboard,
// beeps and the pointer. GTK runs on the default GLib main context, which the
// core's message loop iterates; gtk_main is never called.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <fontconfig/fontconfig.h>

#include "platform/core/dc_internal.h"
#include "platform/gtk/gtk_internal.h"

GtkBackendState gtkState;

namespace {

// Dialog controls of the templates are small: the theme's padding is trimmed
// so that native widgets fit the places the templates give them. The scroll
// bar's arrows are buttons of our own (see NewScrollColumn).
constexpr const char* Css =
    ".orvandale-scroll { background-color: @theme_bg_color; }\n"
    ".orvandale-scroll scrollbar { -GtkScrollbar-has-backward-stepper: false; -GtkScrollbar-has-forward-stepper: false; }\n"
    ".orvandale-arrow { min-width: 0; min-height: 0; padding: 1px 0; border-radius: 0; }\n"
    ".orvandale-dialog button, button.orvandale-dialog { padding: 1px 6px; min-height: 16px; }\n"
    ".orvandale-dialog entry, entry.orvandale-dialog { padding: 0 4px; min-height: 18px; }\n"
    ".orvandale-dialog combobox button { padding: 0 4px; min-height: 16px; }\n"
    ".orvandale-dialog checkbutton, checkbutton.orvandale-dialog { padding: 0; }\n";

// The natural width and height of a new widget, which goes afterwards. Hidden
// widgets ask for no space, so it is shown before it is measured.
GtkRequisition NaturalSize(GtkWidget* widget) {
    g_object_ref_sink(widget);
    gtk_widget_show_all(widget);
    int minimum = 0;
    GtkRequisition natural{};
    gtk_widget_get_preferred_width(widget, &minimum, &natural.width);
    gtk_widget_get_preferred_height(widget, &minimum, &natural.height);
    gtk_widget_destroy(widget);
    g_object_unref(widget);
    return natural;
}

// A widget measured as it would be inside one of our dialogs.
GtkWidget* InDialogStyle(GtkWidget* widget) {
    gtk_style_context_add_class(gtk_widget_get_style_context(widget), "orvandale-dialog");
    return widget;
}

int MeasureMenuHeight() {
    GtkWidget* bar = gtk_menu_bar_new();
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), gtk_menu_item_new_with_mnemonic("_Connection"));
    return NaturalSize(bar).height;
}

int MeasureScrollWidth() {
    GtkWidget *bar = nullptr, *up = nullptr, *down = nullptr;
    return NaturalSize(gtkbackend::NewScrollColumn(nullptr, &bar, &up, &down)).width;
}

// Base units from the interface font, scaled up where a native control would
// not fit the height its template gives it (an edit box 12 units, a button 14).
SIZE MeasureBaseUnits() {
    GtkWidget* label = gtk_label_new("");
    g_object_ref_sink(label);
    PangoLayout* layout = gtk_widget_create_pango_layout(label, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    gtk_widget_destroy(label);
    g_object_unref(label);
    const double averageWidth = width / 52.0;
    double needed = height;
    const int entry = NaturalSize(InDialogStyle(gtk_entry_new())).height;
    const int button = NaturalSize(InDialogStyle(gtk_button_new_with_label("OK"))).height;
    const int check = NaturalSize(InDialogStyle(gtk_check_button_new_with_label("Wrap"))).height;
    needed = std::max(needed, entry * 8.0 / 12.0);
    needed = std::max(needed, button * 8.0 / 14.0);
    needed = std::max(needed, check * 8.0 / 12.0);
    const double scale = height > 0 ? needed / height : 1.0;
    return {std::max(4, int(averageWidth * scale + 0.5)), std::max(8, int(needed + 0.99))};
}

// Fontconfig's configuration (the settings files and every font folder's
// cache) takes milliseconds to load, and neither the display connection nor
// GTK's theme needs it: it loads on a helper thread meanwhile (or, without
// one, at the first font match).
gpointer LoadFontConfiguration(gpointer) {
    FcInit();
    return nullptr;
}

GdkMonitor* PrimaryMonitor() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor ? monitor : gdk_display_get_monitor(display, 0);
}

// Is a window of this process active that is not a layer window (a message box, a chooser, help)?
bool OtherWindowActive() {
    GList* toplevels = gtk_window_list_toplevels();
    bool found = false;
    for (GList* l = toplevels; l && !found; l = l->next) {
        GtkWindow* window = GTK_WINDOW(l->data);
        if (!gtk_window_is_active(window)) continue;
        bool ours = false;
        for (const auto& [hwnd, native] : gtkState.windows) ours = ours || native.window == GTK_WIDGET(window);
        found = !ours;
    }
    g_list_free(toplevels);
    return found;
}

GdkDevice* Pointer() {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

}  // namespace

// ---- Helpers shared by the backend's files ----

NativeWindow* gtkbackend::Native(HWND hwnd) {
    auto it = gtkState.windows.find(hwnd);
    return it == gtkState.windows.end() ? nullptr : &it->second;
}

std::string gtkbackend::ToUtf8(const std::string& latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) AppendUtf8(out, c);
    return out;
}

std::string gtkbackend::ToLatin1(const char* utf8) {
    std::string out;
    if (!utf8) return out;
    for (const char* p = utf8; *p;) {
        const gunichar c = g_utf8_get_char_validated(p, -1);
        if (c == gunichar(-1) || c == gunichar(-2)) {  // not UTF-8: taken byte by byte
            out.push_back(*p++);
            continue;
        }
        out.push_back(c <= 0xFF ? char(c) : '?');
        p = g_utf8_next_char(p);
    }
    return out;
}

GdkPixbuf* gtkbackend::IconPixbuf(const IconResource* icon) {
    if (!icon || icon->width <= 0 || icon->height <= 0) return nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height);
    guchar* data = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < icon->height; ++y)
        for (int x = 0; x < icon->width; ++x) {
            const uint32_t argb = icon->pixels[size_t(y * icon->width + x)];
            guchar* out = data + y * stride + x * 4;
            out[0] = guchar(argb >> 16);
            out[1] = guchar(argb >> 8);
            out[2] = guchar(argb);
            out[3] = guchar(argb >> 24);
        }
    return pixbuf;
}

GtkWindow* gtkbackend::NativeToplevel(HWND hwnd) {
    NativeWindow* native = Native(core::TopLevelOf(hwnd));
    return native && native->window ? GTK_WINDOW(native->window) : nullptr;
}

void gtkbackend::ApplyCss() {
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, Css, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
}

// ---- The backend interface ----

void backend::Init() {
    g_set_prgname("orvandale");
    GThread* fontConfiguration = g_thread_try_new("fontconfig", LoadFontConfiguration, nullptr, nullptr);
    // Windows are drawn in memory and copied to the screen; OpenGL is never
    // used, so GDK does not open it to choose visuals (the driver stack costs
    // tens of megabytes and milliseconds at start-up). The setting is GDK's
    // own, read once here, and not handed on to programs started later.
    const bool glChosen = g_getenv("GDK_GL") != nullptr;
    if (!glChosen) g_setenv("GDK_GL", "disable", TRUE);
    const bool opened = gtk_init_check(nullptr, nullptr);
    if (!glChosen) g_unsetenv("GDK_GL");
    if (!opened) {
        if (fontConfiguration) g_thread_join(fontConfiguration);
        std::fprintf(stderr, "orvandale: cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)\n");
        std::exit(2);
    }
    gdk_set_program_class("orvandale");  // the window class, after GTK has set its own
    // A click in the scroll bar's trough pages, as the terminal's scroll-back expects.
    g_object_set(gtk_settings_get_default(), "gtk-primary-button-warps-slider", FALSE, nullptr);
    gtkbackend::ApplyCss();
    if (fontConfiguration) g_thread_join(fontConfiguration);  // before the first text is measured
    gtkState.menuHeight = MeasureMenuHeight();
    gtkState.scrollWidth = MeasureScrollWidth();
    if (GdkMonitor* monitor = PrimaryMonitor()) {
        gdk_monitor_get_geometry(monitor, &gtkState.screen);
        gdk_monitor_get_workarea(monitor, &gtkState.workArea);
    }
    gtkState.baseUnits = MeasureBaseUnits();
    gtkbackend::InstallChoosers();
    gtkbackend::InstallGtkPrinting();
}

int backend::SystemMetric(int index) {
    switch (index) {
        case SM_CXSCREEN: return gtkState.screen.width;
        case SM_CYSCREEN: return gtkState.screen.height;
        case SM_CXMAXIMIZED: return gtkState.workArea.width;
        case SM_CYMAXIMIZED: return gtkState.workArea.height;
        case SM_CXVSCROLL: return gtkState.scrollWidth + 1;
        case SM_CYMENU: return gtkState.menuHeight;
        case SM_CXFRAME:
        case SM_CYFRAME:
        case SM_CYCAPTION: return 0;  // the window manager's frame lies outside the layer's geometry
        default: return 0;
    }
}

SIZE backend::DialogBaseUnits() { return gtkState.baseUnits; }

namespace {

// A modeless dialog created while its owner is not on the screen yet (the
// splash, opened while the terminal window is being created) is built at the
// next turn of the message loop: the owner goes to the window manager first,
// and the dialog's widgets are made while it maps the owner, not before.
bool AwaitsOwner(HWND dialog) {
    const WindowObject* d = core::Live(dialog);
    const WindowObject* owner = d && d->owner ? core::Live(core::TopLevelOf(d->owner)) : nullptr;
    return owner && !owner->visible && !(d->dialog && d->dialog->modal);
}

gboolean BuildAwaitingDialogs(gpointer) {
    gtkState.awaitingOwnerIdle = 0;
    const std::vector<HWND> waiting = std::move(gtkState.dialogsAwaitingOwner);
    gtkState.dialogsAwaitingOwner.clear();
    for (HWND dialog : waiting) gtkbackend::BuildDialog(dialog);
    return G_SOURCE_REMOVE;
}

}  // namespace

void backend::WindowCreated(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || core::IsChildWindow(w) || w->kind == ControlKind::Dialog) return;  // built with their dialog
    gtkbackend::CreateTopLevel(hwnd);
}

void backend::WindowDestroyed(HWND hwnd) {
    std::erase(gtkState.dialogsAwaitingOwner, hwnd);
    auto it = gtkState.windows.find(hwnd);
    if (it == gtkState.windows.end()) return;
    NativeWindow native = it->second;
    gtkState.windows.erase(it);
    gtkbackend::ReleaseSources(native);
    if (native.store) g_object_unref(native.store);
    if (native.window) gtk_widget_destroy(native.window);
    // A control's widgets go with its dialog's window.
}

void backend::WindowShown(HWND hwnd, bool visible) {
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native) return;
    if (native->kind == NativeKind::Control) {
        gtk_widget_set_visible(native->widget, visible);
        return;
    }
    if (!visible) {
        gtk_widget_hide(native->window);
        return;
    }
    gtkbackend::PlaceTopLevel(hwnd, *native);
    gtk_widget_show(native->window);
}

void backend::WindowMoved(HWND hwnd) {
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (!native) return;
    if (native->kind == NativeKind::Control) {
        gtkbackend::PlaceControl(hwnd);
        return;
    }
    if (!native->reportingSize) gtkbackend::PlaceTopLevel(hwnd, *native);
}

void backend::WindowTextChanged(HWND hwnd) {
    NativeWindow* native = gtkbackend::Native(hwnd);
    const WindowObject* w = core::Live(hwnd);
    if (!native || !w) return;
    if (native->kind == NativeKind::Control) {
        gtkbackend::MirrorControlText(hwnd);
        return;
    }
    gtk_window_set_title(GTK_WINDOW(native->window), gtkbackend::ToUtf8(w->text).c_str());
    gtkbackend::ScreenTitleChanged(hwnd);
}

void backend::WindowEnabled(HWND hwnd, bool enabled) {
    // A top-level window disabled by its modal dialog stays as it looks; the
    // core drops its input and GTK's modality keeps the pointer off it.
    NativeWindow* native = gtkbackend::Native(hwnd);
    if (native && native->kind == NativeKind::Control) gtk_widget_set_sensitive(native->widget, enabled);
}

namespace {

// The desktop's active window follows the core's, at the next idle moment: of
// activations made one after the other while a message is handled (a dialog
// shown, then the focus given back to its owner) the last one counts, and no
// window the core has left again takes the keyboard.
gboolean PresentActiveWindow(gpointer) {
    gtkState.presentActive = 0;
    NativeWindow* native = gtkbackend::Native(windowManager.active);
    if (!native || !native->window || !gtk_widget_get_visible(native->window)) return G_SOURCE_REMOVE;
    // A message box, chooser or the help viewer that has the focus keeps it.
    if (!gtk_window_is_active(GTK_WINDOW(native->window)) && !OtherWindowActive())
        gtk_window_present(GTK_WINDOW(native->window));
    return G_SOURCE_REMOVE;
}

}  // namespace

void backend::WindowActivated(HWND hwnd) {
    g_clear_handle_id(&gtkState.deactivateCheck, g_source_remove);
    if (!gtkState.presentActive) gtkState.presentActive = g_idle_add(PresentActiveWindow, nullptr);
    gtkbackend::QueuePresent(hwnd);  // the caret shows only in the active window
}

void backend::FocusChanged(HWND hwnd) { gtkbackend::FocusControl(hwnd); }

void backend::MenuChanged(HWND hwnd) {
    if (NativeWindow* native = gtkbackend::Native(hwnd); native && native->menuBar)
        gtkbackend::BuildMenuBar(hwnd, *native);
}

void backend::ScrollBarChanged(HWND hwnd) {
    if (NativeWindow* native = gtkbackend::Native(hwnd); native && native->scrollBar)
        gtkbackend::UpdateScrollBar(hwnd, *native);
}

void backend::SurfaceChanged(HWND hwnd) {
    gtkbackend::QueueDrawnPresent(hwnd);
    gtkbackend::ScreenMayHaveChanged(hwnd);
}
void backend::SurfaceAwaited(HWND hwnd) {
    gtkbackend::PresentAwaited(hwnd);
    gtkbackend::ScreenMayHaveChanged(hwnd);
}

void backend::DialogCreated(HWND dialog, const char*) {
    if (!AwaitsOwner(dialog)) {
        gtkbackend::BuildDialog(dialog);
        return;
    }
    gtkState.dialogsAwaitingOwner.push_back(dialog);
    // At the sockets' priority, so that a host's flood does not hold it back.
    if (!gtkState.awaitingOwnerIdle)
        gtkState.awaitingOwnerIdle = g_idle_add_full(G_PRIORITY_DEFAULT, BuildAwaitingDialogs, nullptr, nullptr);
}

void backend::ControlChanged(HWND control) { gtkbackend::MirrorControl(control); }

void backend::ModalLoopIdle(HWND) {}

// ---- Clipboard and primary selection: the desktop's, as text; the program's bytes are Latin-1 ----

namespace {

GtkClipboard* SetSelectionText(GdkAtom selection, const char* text, size_t length) {
    const std::string utf8 = gtkbackend::ToUtf8(std::string(text ? text : "", text ? length : 0));
    GtkClipboard* clipboard = gtk_clipboard_get(selection);
    gtk_clipboard_set_text(clipboard, utf8.data(), gint(utf8.size()));
    return clipboard;
}

// The text as its owner offers it: GTK's own text conversion would turn CR LF
// into LF, and a paste sends every byte as it stands.
bool GetSelectionText(GdkAtom selection, std::string* text) {
    GtkClipboard* clipboard = gtk_clipboard_get(selection);
    if (GtkSelectionData* data = gtk_clipboard_wait_for_contents(clipboard, gdk_atom_intern_static_string("UTF8_STRING"))) {
        gint length = 0;
        const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
        const bool offered = bytes && length >= 0;
        if (offered && text) *text = gtkbackend::ToLatin1(std::string(reinterpret_cast<const char*>(bytes), size_t(length)).c_str());
        gtk_selection_data_free(data);
        if (offered) return true;
    }
    gchar* utf8 = gtk_clipboard_wait_for_text(clipboard);
    if (!utf8) return false;
    if (text) *text = gtkbackend::ToLatin1(utf8);
    g_free(utf8);
    return true;
}

// The clipboard's text goes to the desktop once for each turn of the loop: Copy
// empties the clipboard and then fills it, and a Wayland compositor keeps the
// first of two offers made for one input event, the empty one.
struct ClipboardOffer {
    std::string text;
    guint idle = 0;  // pending: the text is not on the desktop's clipboard yet
};
ClipboardOffer clipboardOffer;

void OfferClipboard() {
    g_clear_handle_id(&clipboardOffer.idle, g_source_remove);
    const std::string& text = clipboardOffer.text;
    GtkClipboard* clipboard = SetSelectionText(GDK_SELECTION_CLIPBOARD, text.data(), text.size());
    if (!text.empty()) gtk_clipboard_store(clipboard);  // a clipboard manager keeps it after the program ends
}

gboolean OfferClipboardLater(gpointer) {
    clipboardOffer.idle = 0;
    OfferClipboard();
    return G_SOURCE_REMOVE;
}

}  // namespace

void backend::SetClipboardText(const char* text, size_t length) {
    clipboardOffer.text.assign(text ? text : "", text ? length : 0);
    if (!clipboardOffer.idle) clipboardOffer.idle = g_idle_add_full(G_PRIORITY_DEFAULT, OfferClipboardLater, nullptr, nullptr);
}

bool backend::GetClipboardText(std::string* text) {
    if (clipboardOffer.idle) OfferClipboard();  // what the program put there last
    return GetSelectionText(GDK_SELECTION_CLIPBOARD, text);
}

void backend::SetPrimaryText(const char* text, size_t length) { SetSelectionText(GDK_SELECTION_PRIMARY, text, length); }

bool backend::GetPrimaryText(std::string* text) { return GetSelectionText(GDK_SELECTION_PRIMARY, text); }

// ---- Sounds and the pointer ----

void backend::Beep(UINT) {
    if (GdkDisplay* display = gdk_display_get_default()) gdk_display_beep(display);
}

// Wayland lets no program move the pointer: there it stays where the user left it.
void backend::SetCursorPosition(int x, int y) {
    if (!gtkbackend::CanPlaceWindows()) return;
    if (GdkDevice* pointer = Pointer()) gdk_device_warp(pointer, gdk_screen_get_default(), x, y);
}

// The pointer stays with the widget it was pressed in while a button is held
// (GTK's implicit grab), which is all that capturing the mouse needs here.
void backend::CaptureChanged(HWND) {}
