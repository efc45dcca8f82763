// Native menus: the menu bar of a top-level window, built from its menu tree
// and built again when the tree changes; popup menus for TrackPopupMenu; the
// menu bar opened from the keyboard (F10, Alt+letter). '&' marks a mnemonic;
// the text after a tab is shown as the item's accelerator, for display only
// (the accelerator table does the work).
#include <cctype>
#include <cstring>

#include "platform/gtk/gtk_internal.h"

namespace {

// The one popup menu that can be open: TrackPopupMenu is modal.
struct OpenPopup {
    PopupMenuRequest* request = nullptr;
    GtkWidget* menu = nullptr;
    UINT command = 0;
    guint finish = 0;  // idle that answers the request once the menu has closed
};
OpenPopup openPopup;

enum class MenuUse { Bar, Popup };

const char* const CommandKey = "orvandale-command";

void OnBarItem(GtkMenuItem* item, gpointer data) {
    const UINT command = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), CommandKey));
    core::UserMenuCommand(static_cast<HWND>(data), command);
}

void OnPopupItem(GtkMenuItem* item, gpointer) {
    openPopup.command = GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), CommandKey));
}

// "Alt-N", "Ctrl+Shift-F1": the modifiers and the key of an accelerator text.
bool ParseAccelerator(const std::string& text, guint* key, GdkModifierType* modifiers) {
    struct Prefix {
        const char* name;
        GdkModifierType modifier;
    };
    static constexpr Prefix prefixes[] = {{"Alt", GDK_MOD1_MASK}, {"Ctrl", GDK_CONTROL_MASK},
                                          {"Shift", GDK_SHIFT_MASK}};
    *modifiers = GdkModifierType(0);
    size_t at = 0;
    for (bool found = true; found;) {
        found = false;
        for (const Prefix& prefix : prefixes) {
            const size_t length = std::strlen(prefix.name);
            if (text.compare(at, length, prefix.name) == 0 && at + length < text.size() &&
                (text[at + length] == '-' || text[at + length] == '+')) {
                *modifiers = GdkModifierType(*modifiers | prefix.modifier);
                at += length + 1;
                found = true;
            }
        }
    }
    const std::string name = text.substr(at);
    if (name.size() == 1) *key = gdk_unicode_to_keyval(gunichar(std::tolower(static_cast<unsigned char>(name[0]))));
    else *key = gdk_keyval_from_name(name.c_str());
    return *key != 0 && *key != GDK_KEY_VoidSymbol;
}

GtkWidget* MakeMenu(HWND hwnd, const MenuObject* menu, MenuUse use);

GtkWidget* MakeItem(HWND hwnd, const MenuItem& item, MenuUse use) {
    if (item.flags & MF_SEPARATOR) return gtk_separator_menu_item_new();
    std::string label, accel;
    gtkbackend::ConvertMnemonic(item.text, &label, &accel);
    label = gtkbackend::ToUtf8(label);
    GtkWidget* widget = nullptr;
    if (item.flags & MF_CHECKED) {
        widget = gtk_check_menu_item_new_with_mnemonic(label.c_str());
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(widget), TRUE);
    } else {
        widget = gtk_menu_item_new_with_mnemonic(label.c_str());
    }
    guint key = 0;
    GdkModifierType modifiers{};
    if (!accel.empty() && ParseAccelerator(accel, &key, &modifiers))
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child && GTK_IS_ACCEL_LABEL(child))
            gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
    if (item.flags & (MF_GRAYED | MF_DISABLED)) gtk_widget_set_sensitive(widget, FALSE);
    if (item.flags & MF_POPUP) {
        if (const MenuObject* sub = core::LiveMenu(item.submenu))
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), MakeMenu(hwnd, sub, use));
        return widget;
    }
    g_object_set_data(G_OBJECT(widget), CommandKey, GUINT_TO_POINTER(item.id));
    if (use == MenuUse::Bar) g_signal_connect(widget, "activate", G_CALLBACK(OnBarItem), hwnd);
    else g_signal_connect(widget, "activate", G_CALLBACK(OnPopupItem), nullptr);
    return widget;
}

GtkWidget* MakeMenu(HWND hwnd, const MenuObject* menu, MenuUse use) {
    GtkWidget* shell = gtk_menu_new();
    for (const MenuItem& item : menu->items) gtk_menu_shell_append(GTK_MENU_SHELL(shell), MakeItem(hwnd, item, use));
    return shell;
}

// What the menu bar shows, as text: built again only when this changes.
void Describe(const MenuObject* menu, std::string* out) {
    for (const MenuItem& item : menu->items) {
        *out += item.text;
        *out += '\x1f';
        *out += std::to_string(item.id) + ':' + std::to_string(item.flags);
        if ((item.flags & MF_POPUP) && core::LiveMenu(item.submenu)) {
            *out += '{';
            Describe(item.submenu, out);
            *out += '}';
        }
        *out += '\x1e';
    }
}

gboolean FinishPopup(gpointer) {
    openPopup.finish = 0;
    PopupMenuRequest* request = openPopup.request;
    GtkWidget* menu = openPopup.menu;
    const UINT command = openPopup.command;
    openPopup = {};
    if (menu) gtk_widget_destroy(menu);  // its destroy handler finds nothing open any more
    if (request) core::EndPopupMenu(request, command);
    return G_SOURCE_REMOVE;
}

// A menu closes before its chosen item is activated: the answer waits for an idle moment.
void OnPopupDeactivate(GtkMenuShell*, gpointer) {
    if (!openPopup.finish) openPopup.finish = g_idle_add(FinishPopup, nullptr);
}

// The menu goes with the window it is attached to, when that window goes first.
void OnPopupDestroyed(GtkWidget* menu, gpointer) {
    if (openPopup.menu != menu) return;
    openPopup.menu = nullptr;
    OnPopupDeactivate(nullptr, nullptr);
}

}  // namespace

void gtkbackend::ConvertMnemonic(const std::string& text, std::string* label, std::string* accel) {
    const size_t tab = text.find('\t');
    const std::string shown = text.substr(0, tab);
    *accel = tab == std::string::npos ? "" : text.substr(tab + 1);
    label->clear();
    for (size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        if (c == '&' && i + 1 < shown.size()) {
            const bool literal = shown[i + 1] == '&';  // "&&" is one '&'
            *label += literal ? '&' : '_';
            if (literal) ++i;
        } else if (c == '_') {
            *label += "__";
        } else {
            *label += c;
        }
    }
}

void gtkbackend::BuildMenuBar(HWND hwnd, NativeWindow& native) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || !native.menuBar) return;
    std::string snapshot;
    if (core::LiveMenu(w->menu)) Describe(w->menu, &snapshot);
    if (snapshot == native.menuSnapshot && !snapshot.empty()) return;
    native.menuSnapshot = snapshot;
    GList* old = gtk_container_get_children(GTK_CONTAINER(native.menuBar));
    for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
    g_list_free(old);
    if (core::LiveMenu(w->menu))
        for (const MenuItem& item : w->menu->items)
            gtk_menu_shell_append(GTK_MENU_SHELL(native.menuBar), MakeItem(hwnd, item, MenuUse::Bar));
    gtk_widget_show_all(native.menuBar);
}

bool gtkbackend::PopupMenuOpen() { return openPopup.request && openPopup.menu; }

void backend::ShowPopupMenu(PopupMenuRequest* request) {
    if (openPopup.request) FinishPopup(nullptr);
    const MenuObject* menu = request->menu;
    NativeWindow* owner = gtkbackend::Native(core::TopLevelOf(request->owner));
    GtkWidget* anchor = owner ? owner->drawing : nullptr;
    if (!menu || !anchor || !gtk_widget_get_realized(anchor)) {
        core::EndPopupMenu(request, 0);
        return;
    }
    openPopup.request = request;
    openPopup.menu = MakeMenu(request->owner, menu, MenuUse::Popup);
    gtk_menu_attach_to_widget(GTK_MENU(openPopup.menu), anchor, nullptr);
    g_signal_connect(openPopup.menu, "deactivate", G_CALLBACK(OnPopupDeactivate), nullptr);
    g_signal_connect(openPopup.menu, "destroy", G_CALLBACK(OnPopupDestroyed), nullptr);
    gtk_widget_show_all(openPopup.menu);
    // The point is in the layer's screen coordinates: placed relative to the client area.
    const POINT origin = core::ClientOrigin(core::TopLevelOf(request->owner));
    GdkRectangle at{request->at.x - origin.x, request->at.y - origin.y, 1, 1};
    gtk_menu_popup_at_rect(GTK_MENU(openPopup.menu), gtk_widget_get_window(anchor), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, gtkState.lastButton);
    if (!gtk_widget_get_visible(openPopup.menu)) OnPopupDeactivate(nullptr, nullptr);  // no grab: nothing shown
}

void backend::CancelPopupMenu(PopupMenuRequest* request) {
    if (openPopup.request != request) return;
    openPopup.request = nullptr;
    g_clear_handle_id(&openPopup.finish, g_source_remove);
    FinishPopup(nullptr);
}

void backend::OpenMenuBar(HWND hwnd, BYTE mnemonic) {
    NativeWindow* native = gtkbackend::Native(hwnd);
    const WindowObject* w = core::Live(hwnd);
    if (!native || !native->menuBar || !w || !w->menu) return;
    // The key that asked for it goes back to GTK, which opens the menu bar with
    // its keyboard grab as it would have done by itself.
    GdkEvent* key = native->lastKey;
    const guint expected = mnemonic ? gdk_unicode_to_keyval(gunichar(std::tolower(mnemonic))) : GDK_KEY_F10;
    if (key && gdk_keyval_to_lower(key->key.keyval) == expected) {
        native->replayingKey = true;
        gtk_main_do_event(key);
        native->replayingKey = false;
        return;
    }
    gtk_menu_shell_select_first(GTK_MENU_SHELL(native->menuBar), TRUE);
}
