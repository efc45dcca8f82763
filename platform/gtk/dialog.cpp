// Dialogs on the desktop: a GtkWindow with native widgets placed in a fixed
// container where the core put each control (the template's dialog units
// turned into pixels with this backend's base units). Control state is the
// core's: the program's changes are mirrored into the widgets with their
// signals held off, and the user's clicks, edits and choices are reported
// through the core. Enter, Escape and Tab go to the core's dialog manager.
#include "platform/gtk/gtk_internal.h"
#include "platform/gtk/keys.h"

namespace {

// The low four bits of a button's or static's style hold its type and the other bits are flags, so
// the type is masked out before it is compared. With the Win32 values, 0x50010003 & 0x000F is 3,
// BS_AUTOCHECKBOX.
constexpr DWORD TypeMask = 0x000F;

// The handlers for a dialog and its controls are connected with the HWND itself as their data, not
// a pointer to a NativeWindow. Each looks the window up again when it runs, so a record that was
// replaced or removed meanwhile is not reached through an old pointer.
HWND HwndOf(gpointer data) { return static_cast<HWND>(data); }

// Runs `change` on a control's widgets without reporting it back as the user's.
template <typename Change>
void Quietly(NativeWindow& native, Change change) {
    // GTK emits its signals synchronously, so the handlers run inside change() and see the raised
    // count. A count rather than a flag lets calls nest: an inner one goes from 2 back to 1 and
    // the signals stay held off. The record must still exist when change() returns.
    ++native.updating;
    change();
    --native.updating;
}

// A control without a native record also counts as updating, so a signal that comes after its
// record is gone is dropped.
bool Updating(HWND control) {
    const NativeWindow* native = gtkbackend::Native(control);
    return !native || native->updating > 0;
}

// ConvertMnemonic works on the core's text, so the conversion to UTF-8 comes last. The accelerator
// it also returns is not needed here.
std::string Label(const std::string& text) {
    std::string label, accel;
    gtkbackend::ConvertMnemonic(text, &label, &accel);
    return gtkbackend::ToUtf8(label);
}

// ---- The user's actions ----

void OnClicked(GtkButton*, gpointer data) {
    // gtk_toggle_button_set_active emits "clicked" too when it changes the state. Without this
    // test, a check box set by the program through MirrorControl would come back as a click of the
    // user's.
    if (!Updating(HwndOf(data))) core::UserClickedButton(HwndOf(data));
}

// Serves both the edit control and the entry inside a combo box.
void OnEntryChanged(GtkEditable* editable, gpointer data) {
    if (Updating(HwndOf(data))) return;
    const std::string text = gtkbackend::ToLatin1(gtk_entry_get_text(GTK_ENTRY(editable)));
    // The core hears of an edit only when the entry differs from the text it already holds, so a
    // change that ends at the same text causes no second notification.
    if (const WindowObject* w = core::Live(HwndOf(data)); w && w->text != text) core::UserEditedText(HwndOf(data), text.c_str());
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
    const int index = gtk_combo_box_get_active(combo);
    // A combo box with an entry also emits "changed" with index -1 when typed text matches no
    // chosen item. That case is left to OnEntryChanged, which reports the text itself.
    if (index >= 0 && !Updating(HwndOf(data))) core::UserSelectedItem(HwndOf(data), index);
}

int SelectedRow(GtkTreeSelection* selection) {  // -1 for none
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(selection, &model, &iter)) return -1;
    // The path is a new allocation owned by this function, and its indices live inside it, so the
    // row is read before the path is freed. The store is a flat list, so the first index is the
    // row.
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

// A list box's selection is the core's: GTK selects nothing on its own (a tree
// view selects its first row when it takes the focus), clicks are reported as
// the user's choice and keys go to the core's list box, as headless input does.
gboolean OnlyTheCoresSelection(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean, gpointer data) {
    // TRUE allows the change. Outside Quietly this refuses every row change, so code that selects
    // a row for the core must do it inside Quietly, as MirrorControl does, or nothing happens.
    return Updating(HwndOf(data));
}

// Returning TRUE keeps the tree view's own button handling from running, so what it would have
// done for the left button has to be done here. Other buttons go on to GTK.
gboolean OnListButton(GtkWidget* view, GdkEventButton* event, gpointer data) {
    const HWND control = HwndOf(data);
    if (event->button != 1) return FALSE;
    // The focus is taken before the row is looked up, so a click in the empty space below the last
    // row still focuses the list, though it leaves the selection alone.
    if (event->type == GDK_BUTTON_PRESS) gtk_widget_grab_focus(view);
    GtkTreePath* path = nullptr;
    if (!gtk_tree_view_get_path_at_pos(GTK_TREE_VIEW(view), int(event->x), int(event->y), &path, nullptr, nullptr,
                                       nullptr))
        return TRUE;
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    // GDK sends a double click as press, release, press and then GDK_2BUTTON_PRESS. The core
    // therefore hears the row selected before it hears it double-clicked.
    if (event->type == GDK_BUTTON_PRESS) core::UserSelectedItem(control, row);
    else if (event->type == GDK_2BUTTON_PRESS) core::UserDoubleClickedItem(control, row);
    return TRUE;
}

// The toplevel's key handler runs before the focused widget's, so this sees just the keys that
// OnDialogKey let through: in a modal dialog, those other than Enter, Escape and Tab. TRUE keeps
// the arrow keys from moving the view's own cursor.
gboolean OnListKey(GtkWidget*, GdkEventKey* event, gpointer) {
    gtkbackend::ReportKey(event);
    return TRUE;
}

gboolean OnControlFocus(GtkWidget*, GdkEventFocus*, gpointer data) {
    const HWND control = HwndOf(data);
    // Focus that the core already has on this control, or that FocusControl is just now giving it,
    // is not reported back. FALSE lets the widget's own focus handling run as well.
    if (!Updating(control) && windowManager.focus != control) core::UserFocus(control);
    return FALSE;
}

// Enter, Escape and Tab belong to a modal dialog's manager. A modeless dialog
// has no dialog keys of its own: every key goes to the core, where the
// program's loop sees it (its accelerators included).
gboolean OnDialogKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    const HWND dialog = HwndOf(data);
    const WindowObject* d = core::Live(dialog);
    if (!d) return FALSE;
    if (!d->dialog || !d->dialog->modal) {
        gtkbackend::ReportKey(event);  // to the core's focus, which the desktop's may not have caught up with
        return TRUE;
    }
    const unsigned modifiers = gtkbackend::Modifiers(event->state);
    const TranslatedKey key = TranslateKey(event->keyval, event->keyval, modifiers);
    const bool ours = key.virtualKey == VK_RETURN || key.virtualKey == VK_ESCAPE || key.virtualKey == VK_TAB;
    // Other keys go on to the focused widget, so an entry edits its text and a list box reports
    // the key through OnListKey.
    if (!ours) return FALSE;
    // Keys go to the control that has the layer's focus, so it must be in this dialog.
    if (!core::IsDescendant(dialog, windowManager.focus)) core::UserActivate(dialog);
    // The handler is connected to presses and releases alike, and the last argument tells them
    // apart. TRUE for both stops GTK's own handling; otherwise Tab would move the focus twice,
    // once by the core and once by GTK.
    core::InputKey(key.virtualKey, key.character, modifiers, event->type == GDK_KEY_PRESS);
    return TRUE;
}

// The thin border of a dialog without a caption, drawn over its edge.
gboolean DrawThinBorder(GtkWidget* widget, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1);
    // Cairo centres a line on its path, so the half pixel puts a line of width 1 exactly on the
    // edge pixels. In a window 200 wide the path runs from 0.5 to 199.5 and covers columns 0 and
    // 199 sharply; whole coordinates would blur it over two columns.
    cairo_rectangle(cr, 0.5, 0.5, gtk_widget_get_allocated_width(widget) - 1, gtk_widget_get_allocated_height(widget) - 1);
    cairo_stroke(cr);
    return FALSE;
}

gboolean DrawBlack(GtkWidget* widget, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget));
    cairo_fill(cr);
    return TRUE;
}

// ---- Building the widgets of one control ----

void BuildButton(HWND control, NativeWindow& native) {
    // BuildControl has already checked that the control is live, so the Build functions use the
    // record without a test.
    const WindowObject* w = core::Live(control);
    const DWORD type = w->style & TypeMask;
    // Returns before `input` is set and "clicked" is connected, so a group box takes no focus and
    // reports nothing.
    if (type == BS_GROUPBOX) {
        native.control = ControlWidget::GroupBox;
        native.widget = gtk_frame_new(gtkbackend::ToUtf8(w->text).c_str());
        return;
    }
    if (type == BS_AUTOCHECKBOX) {
        native.control = ControlWidget::CheckBox;
        native.widget = gtk_check_button_new_with_mnemonic(Label(w->text).c_str());
        // Set before "clicked" is connected below, so the starting state is not reported as a
        // click.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(native.widget), w->control.check != 0);
    } else {
        native.control = ControlWidget::PushButton;
        native.widget = gtk_button_new_with_mnemonic(Label(w->text).c_str());
        // gtk_widget_grab_default needs this flag. The grab itself waits for BuildDialog, when the
        // button is inside its window.
        if (type == BS_DEFPUSHBUTTON) gtk_widget_set_can_default(native.widget, TRUE);
    }
    native.input = native.widget;
    g_signal_connect(native.widget, "clicked", G_CALLBACK(OnClicked), control);
}

void BuildEdit(HWND control, NativeWindow& native) {
    const WindowObject* w = core::Live(control);
    native.control = ControlWidget::Edit;
    native.widget = native.input = gtk_entry_new();
    gtk_entry_set_has_frame(GTK_ENTRY(native.widget), (w->style & WS_BORDER) != 0);
    // An entry otherwise asks for a minimum width of many characters, which would overrule the
    // size PlaceControl requests for a narrow control.
    gtk_entry_set_width_chars(GTK_ENTRY(native.widget), 1);
    gtk_entry_set_text(GTK_ENTRY(native.widget), gtkbackend::ToUtf8(w->text).c_str());
    g_signal_connect(native.widget, "changed", G_CALLBACK(OnEntryChanged), control);
}

void BuildComboBox(HWND control, NativeWindow& native) {
    native.control = ControlWidget::ComboBox;
    native.widget = gtk_combo_box_text_new_with_entry();
    // The outer combo box is what gets placed and sized, while focus and typed text belong to the
    // entry inside it. MirrorControlText writes to that entry through `input`.
    native.input = gtk_bin_get_child(GTK_BIN(native.widget));
    gtk_entry_set_width_chars(GTK_ENTRY(native.input), 1);
    // MirrorControl finds this same record through the window map and picks its branch by
    // `control`, so `control`, `widget` and `input` must be set first. The signals are connected
    // afterwards, so filling the list reports nothing.
    gtkbackend::MirrorControl(control);  // the items, the selection and the text
    g_signal_connect(native.widget, "changed", G_CALLBACK(OnComboChanged), control);
    g_signal_connect(native.input, "changed", G_CALLBACK(OnEntryChanged), control);
}

void BuildListBox(HWND control, NativeWindow& native) {
    const WindowObject* w = core::Live(control);
    native.control = ControlWidget::ListBox;
    native.store = gtk_list_store_new(1, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(native.store));
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    gtk_tree_view_set_enable_search(GTK_TREE_VIEW(view), FALSE);  // typed letters pop up no search box
    gtk_tree_view_insert_column_with_attributes(GTK_TREE_VIEW(view), -1, "", gtk_cell_renderer_text_new(), "text", 0,
                                                nullptr);
    native.widget = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(native.widget), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    if (w->style & WS_BORDER) gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(native.widget), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(native.widget), view);
    // The tree view, not the scrolled window around it, takes the focus and holds the selection.
    native.input = view;
    // Already in force when MirrorControl runs below; the starting selection gets through because
    // it is made inside Quietly.
    gtk_tree_selection_set_select_function(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), OnlyTheCoresSelection,
                                           control, nullptr);
    gtkbackend::MirrorControl(control);
    g_signal_connect(view, "button-press-event", G_CALLBACK(OnListButton), control);
    for (const char* signal : {"key-press-event", "key-release-event"})
        g_signal_connect(view, signal, G_CALLBACK(OnListKey), control);
}

// Statics leave `input` null, so BuildControl connects no focus handler and FocusControl passes
// them by.
void BuildStatic(HWND control, NativeWindow& native) {
    const WindowObject* w = core::Live(control);
    switch (w->style & TypeMask) {
        case SS_ICON: {
            native.control = ControlWidget::Icon;
            const IconObject* icon = w->control.icon;
            GdkPixbuf* pixbuf = gtkbackend::IconPixbuf(icon ? icon->resource : nullptr);
            native.widget = pixbuf ? gtk_image_new_from_pixbuf(pixbuf) : gtk_image_new();
            // An image is centred in its space by default; this keeps the icon at the top left of
            // a control larger than it.
            gtk_widget_set_halign(native.widget, GTK_ALIGN_START);
            gtk_widget_set_valign(native.widget, GTK_ALIGN_START);
            // IconPixbuf returned a new reference and the image holds its own, so this one is
            // given up.
            if (pixbuf) g_object_unref(pixbuf);
            return;
        }
        case SS_BLACKRECT:
            native.control = ControlWidget::BlackRect;
            native.widget = gtk_drawing_area_new();
            g_signal_connect(native.widget, "draw", G_CALLBACK(DrawBlack), nullptr);
            return;
        default: {
            native.control = ControlWidget::Label;
            native.widget = gtk_label_new(gtkbackend::ToUtf8(w->text).c_str());
            const bool centred = (w->style & TypeMask) == SS_CENTER;
            // The alignment places the text block within the control and the justification places
            // the lines within the block. Centred text that wraps needs both.
            gtk_label_set_xalign(GTK_LABEL(native.widget), centred ? 0.5f : 0.0f);
            gtk_label_set_yalign(GTK_LABEL(native.widget), 0.0f);
            gtk_label_set_justify(GTK_LABEL(native.widget), centred ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
            // Text that does not fit the control's width goes on at the next line, by words.
            gtk_label_set_line_wrap(GTK_LABEL(native.widget), TRUE);
            // A single word wider than the control is broken between characters instead of
            // widening the label.
            gtk_label_set_line_wrap_mode(GTK_LABEL(native.widget), PANGO_WRAP_WORD_CHAR);
            return;
        }
    }
}

// A child of a class the program registered: its surface, as the terminal's client area is shown.
void BuildSurfaceControl(HWND control, NativeWindow& native) {
    // `drawing` is the surface itself and `widget` what the dialog places: a frame around it with
    // WS_BORDER, else the same widget. PlaceControl tells the bordered case by the two being
    // different.
    const WindowObject* w = core::Live(control);
    native.control = ControlWidget::Surface;
    native.drawing = gtk_drawing_area_new();
    g_signal_connect(native.drawing, "draw", G_CALLBACK(gtkbackend::DrawSurface), control);
    if (w->style & WS_BORDER) {
        native.widget = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(native.widget), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(native.widget), native.drawing);
    } else {
        native.widget = native.drawing;
    }
}

void BuildControl(HWND control, GtkWidget* fixed) {
    const WindowObject* w = core::Live(control);
    if (!w) return;
    // The entry is made on first use, and clearing it removes what an earlier build left. The
    // reference stays good while later controls are added, because an unordered_map does not move
    // its elements when it grows.
    NativeWindow& native = gtkState.windows[control];
    native = {};
    native.kind = NativeKind::Control;
    switch (w->kind) {
        case ControlKind::Button: BuildButton(control, native); break;
        case ControlKind::Edit: BuildEdit(control, native); break;
        case ControlKind::ComboBox: BuildComboBox(control, native); break;
        case ControlKind::ListBox: BuildListBox(control, native); break;
        case ControlKind::Static: BuildStatic(control, native); break;
        default: BuildSurfaceControl(control, native); break;
    }
    if (native.input) {
        gtk_widget_add_events(native.input, GDK_FOCUS_CHANGE_MASK);
        g_signal_connect(native.input, "focus-in-event", G_CALLBACK(OnControlFocus), control);
    }
    // The position is provisional. PlaceControl does nothing until the widget's parent is a
    // GtkFixed, so the control has to be put in first.
    gtk_fixed_put(GTK_FIXED(fixed), native.widget, 0, 0);
    gtkbackend::PlaceControl(control);
    gtk_widget_set_sensitive(native.widget, w->enabled);
    // show_all also shows the inner parts, such as a frame's drawing area or the list in its
    // scrolled window. A control that the core keeps hidden stays hidden.
    if (w->visible) gtk_widget_show_all(native.widget);
}

}  // namespace

void gtkbackend::BuildDialog(HWND dialog) {
    const WindowObject* d = core::Live(dialog);
    if (!d) return;
    NativeWindow& native = gtkState.windows[dialog];
    native = {};
    native.kind = NativeKind::Dialog;
    const bool caption = (d->style & WS_CAPTION) == WS_CAPTION;
    // A Wayland compositor gives the keyboard to every new window, the splash
    // too: there the splash is a popup of its owner, shown on it (GTK makes it
    // a subsurface) and never focused, so keys typed meanwhile reach the owner.
    const bool popup = !caption && d->owner && !CanPlaceWindows();
    native.window = gtk_window_new(popup ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(native.window);
    gtk_style_context_add_class(gtk_widget_get_style_context(native.window), "orvandale-dialog");
    if (!caption) {
        // The splash: no title bar, a thin border, and it never takes the focus.
        gtk_window_set_decorated(window, FALSE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);
        gtk_window_set_accept_focus(window, FALSE);
        gtk_window_set_focus_on_map(window, FALSE);
        if (d->style & WS_BORDER) g_signal_connect_after(native.window, "draw", G_CALLBACK(DrawThinBorder), nullptr);
    } else {
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
    }
    gtk_window_set_skip_taskbar_hint(window, d->owner != nullptr);
    if (!CanPlaceWindows()) gtk_window_set_position(window, d->owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    gtk_window_set_modal(window, d->dialog && d->dialog->modal);
    ConnectToplevelSignals(dialog, native);
    g_signal_connect(native.window, "key-press-event", G_CALLBACK(OnDialogKey), dialog);
    g_signal_connect(native.window, "key-release-event", G_CALLBACK(OnDialogKey), dialog);
    if (!d->owner) {
        if (GdkPixbuf* pixbuf = IconPixbuf(FindIconResource(d->instance, "orvandale"))) {
            gtk_window_set_icon(window, pixbuf);
            g_object_unref(pixbuf);
        }
    }

    native.content = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(native.window), native.content);
    for (HWND child : d->children) BuildControl(child, native.content);
    gtk_widget_show(native.content);
    for (HWND child : d->children)
        if (NativeWindow* c = Native(child); c && c->control == ControlWidget::PushButton &&
                                              (child->style & TypeMask) == BS_DEFPUSHBUTTON)
            gtk_widget_grab_default(c->widget);

    DescribeDialog(dialog);
    PlaceTopLevel(dialog, native);
    if (d->visible) gtk_widget_show(native.window);
    if (windowManager.active == dialog) backend::WindowActivated(dialog);
    if (core::IsDescendant(dialog, windowManager.focus)) FocusControl(windowManager.focus);
}

// A control goes where the core put it in its dialog's client area.
void gtkbackend::PlaceControl(HWND control) {
    NativeWindow* native = Native(control);
    const WindowObject* w = core::Live(control);
    GtkWidget* fixed = native ? gtk_widget_get_parent(native->widget) : nullptr;
    if (!w || !fixed || !GTK_IS_FIXED(fixed)) return;
    int x = w->rect.left, y = w->rect.top;
    int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    // With a one-pixel frame, a surface at 10,20 of 100 by 50 has its frame at 9,19 of 102 by 52,
    // which leaves the drawing area exactly where the core put it.
    if (native->control == ControlWidget::Surface && native->widget != native->drawing) {
        x -= 1, y -= 1, width += 2, height += 2;  // the border lies around the surface
    }
    // A combo box's height in the template includes its list; the native one drops it down.
    if (native->control == ControlWidget::ComboBox) height = -1;
    // GTK reads -1 as the natural size, which is what the combo box's height asks for. Widths are
    // held to at least 1, so an empty or inverted rectangle is not taken for that request.
    gtk_widget_set_size_request(native->widget, std::max(1, width), height < 0 ? -1 : std::max(1, height));
    gtk_fixed_move(GTK_FIXED(fixed), native->widget, x, y);
}

void gtkbackend::MirrorControlText(HWND control) {
    NativeWindow* native = Native(control);
    const WindowObject* w = core::Live(control);
    if (!native || !w) return;
    const std::string utf8 = ToUtf8(w->text);
    Quietly(*native, [&] {
        switch (native->control) {
            case ControlWidget::PushButton:
            // The button was made with a mnemonic and keeps that setting, so the new text has to
            // go through Label as the first one did.
            case ControlWidget::CheckBox: gtk_button_set_label(GTK_BUTTON(native->widget), Label(w->text).c_str()); break;
            case ControlWidget::GroupBox: gtk_frame_set_label(GTK_FRAME(native->widget), utf8.c_str()); break;
            case ControlWidget::Label: gtk_label_set_text(GTK_LABEL(native->widget), utf8.c_str()); break;
            case ControlWidget::Edit:
            case ControlWidget::ComboBox:
                // After the user types, the core's text can be mirrored back here. Setting an
                // equal text again would lose the cursor's place in mid-word, so the entry is
                // written, and its cursor moved to the end, only for a different text.
                if (utf8 != gtk_entry_get_text(GTK_ENTRY(native->input))) {
                    gtk_entry_set_text(GTK_ENTRY(native->input), utf8.c_str());
                    gtk_editable_set_position(GTK_EDITABLE(native->input), -1);
                }
                break;
            default: break;
        }
    });
}

void gtkbackend::MirrorControl(HWND control) {
    NativeWindow* native = Native(control);
    const WindowObject* w = core::Live(control);
    if (!native || !w) return;
    const ControlState& state = w->control;
    Quietly(*native, [&] {
        switch (native->control) {
            case ControlWidget::CheckBox:
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(native->widget), state.check != 0);
                break;
            case ControlWidget::ComboBox: {
                GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(native->widget);
                // The rows are rebuilt only when the items differ from those last shown. Removing
                // them leaves the combo box with no active row (-1), so the test below then sees
                // the difference and sets the selection again: with selection 2, -1 != 2 selects
                // row 2.
                if (native->shownItems != state.items) {
                    gtk_combo_box_text_remove_all(combo);
                    for (const std::string& item : state.items) gtk_combo_box_text_append_text(combo, ToUtf8(item).c_str());
                    native->shownItems = state.items;
                }
                if (gtk_combo_box_get_active(GTK_COMBO_BOX(combo)) != state.selection)
                    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), state.selection);
                break;
            }
            case ControlWidget::ListBox: {
                if (native->shownItems != state.items) {
                    gtk_list_store_clear(native->store);
                    for (const std::string& item : state.items)
                        gtk_list_store_insert_with_values(native->store, nullptr, -1, 0, ToUtf8(item).c_str(), -1);
                    native->shownItems = state.items;
                }
                GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(native->input));
                if (state.selection < 0) {
                    gtk_tree_selection_unselect_all(selection);
                } else if (SelectedRow(selection) != state.selection) {
                    GtkTreePath* path = gtk_tree_path_new_from_indices(state.selection, -1);
                    gtk_tree_selection_select_path(selection, path);
                    gtk_tree_view_scroll_to_cell(GTK_TREE_VIEW(native->input), path, nullptr, FALSE, 0, 0);
                    gtk_tree_path_free(path);
                }
                break;
            }
            default: break;
        }
    });
    // Must come after the selection: making a row active writes that item's text into the entry,
    // while the core's text may be something else. This puts the core's text back.
    if (native->control == ControlWidget::ComboBox) MirrorControlText(control);
}

void gtkbackend::FocusControl(HWND hwnd) {
    NativeWindow* native = Native(hwnd);
    if (!native) return;
    GtkWidget* target = native->kind == NativeKind::Control ? native->input : native->drawing;
    // Controls without an input widget, such as labels, group boxes and surfaces, cannot take
    // GTK's focus, so the call does nothing for them.
    if (!target || gtk_widget_has_focus(target)) return;
    // Held off so that the focus-in event caused by the grab is not reported to the core as the
    // user's move. One that arrives later is stopped in OnControlFocus as long as the core's focus
    // is still this control.
    Quietly(*native, [&] { gtk_widget_grab_focus(target); });
}
