// The input method of a top-level window: GTK's IM context, so the desktop's
// own method is used, and GTK's compose and dead-key table without one. Only
// keys that can compose pass through it (keys.h, CanCompose); the program's own
// keys keep their path and end what the method was composing. A key that the
// method answers at once with text carries that text as its character (a dead
// key's accent then Space, or a composed letter), so its messages stay those
// of a key: WM_KEYDOWN, WM_CHAR, WM_KEYUP. A press the method took without a
// word (a dead key) sends nothing, nor does its release; text that the method
// commits on its own (a method that answers later) arrives as WM_CHAR alone.
// The terminal draws no text being composed: a method shows it in a window of
// its own beside the caret.
#include <algorithm>

#include "platform/gtk/gtk_internal.h"

namespace {

const char* const InputMethodKey = "orvandale-input-method";

HWND HwndOf(gpointer data) { return static_cast<HWND>(data); }

// A committed string as the characters it types; what Latin-1 lacks is not typed.
std::string TypedText(const gchar* utf8) {
    std::string typed;
    if (!utf8 || !g_utf8_validate(utf8, -1, nullptr)) return typed;
    for (const gchar* p = utf8; *p; p = g_utf8_next_char(p))
        if (const BYTE c = TypedCharacter(g_utf8_get_char(p))) typed.push_back(char(c));
    return typed;
}

void OnCommit(GtkIMContext*, const gchar* text, gpointer data) {
    NativeWindow* native = gtkbackend::Native(HwndOf(data));
    if (!native) return;
    const std::string typed = TypedText(text);
    if (native->filtering) {  // the key being filtered reports it
        native->committed = true;
        native->typed += typed;
        return;
    }
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(native->drawing));
    const unsigned modifiers = gtkbackend::Modifiers(gdk_keymap_get_modifier_state(keymap));
    for (const char c : typed) core::InputCharacter(BYTE(c), modifiers);
}

void OnPreeditChanged(GtkIMContext* method, gpointer data) {
    NativeWindow* native = gtkbackend::Native(HwndOf(data));
    if (!native) return;
    gchar* text = nullptr;
    gtk_im_context_get_preedit_string(method, &text, nullptr, nullptr);
    native->preediting = text && *text;
    g_free(text);
}

void OnClientRealize(GtkWidget* drawing, gpointer) {
    auto* method = static_cast<GtkIMContext*>(g_object_get_data(G_OBJECT(drawing), InputMethodKey));
    gtk_im_context_set_client_window(method, gtk_widget_get_window(drawing));
}

void OnClientUnrealize(GtkWidget* drawing, gpointer) {
    auto* method = static_cast<GtkIMContext*>(g_object_get_data(G_OBJECT(drawing), InputMethodKey));
    gtk_im_context_set_client_window(method, nullptr);
}

// The key's own messages, carrying what the method typed for it when that is
// one character; any other characters it typed follow as WM_CHAR.
void ReportComposedKey(const GdkEventKey* event, const std::string& typed) {
    const unsigned modifiers = gtkbackend::Modifiers(event->state);
    const TranslatedKey key = gtkbackend::TranslateKeyEvent(event);
    const bool carried = key.virtualKey && typed.size() == 1;
    if (key.virtualKey) core::InputKey(key.virtualKey, carried ? BYTE(typed[0]) : 0, modifiers, true);
    if (!carried)
        for (const char c : typed) core::InputCharacter(BYTE(c), modifiers);
}

// One of the program's keys ends what the method was composing, and the dead
// key before it is dropped. The method sees the key, so that a method which
// keeps its state to itself (Xlib's, which a reset leaves alone) moves on too;
// what it commits for it is dropped, and the key takes its own path whatever
// the method answered.
void EndComposing(NativeWindow& native, const GdkEventKey* event) {
    native.filtering = true;
    gtk_im_context_filter_keypress(native.inputMethod, const_cast<GdkEventKey*>(event));
    native.filtering = false;
    gtk_im_context_reset(native.inputMethod);
    native.preediting = native.waiting = false;
}

}  // namespace

void gtkbackend::CreateInputMethod(HWND hwnd, NativeWindow& native) {
    GtkIMContext* method = gtk_im_multicontext_new();
    gtk_im_context_set_use_preedit(method, FALSE);
    g_signal_connect(method, "commit", G_CALLBACK(OnCommit), hwnd);
    g_signal_connect(method, "preedit-changed", G_CALLBACK(OnPreeditChanged), hwnd);
    g_object_set_data_full(G_OBJECT(native.drawing), InputMethodKey, method, g_object_unref);
    g_signal_connect(native.drawing, "realize", G_CALLBACK(OnClientRealize), nullptr);
    g_signal_connect(native.drawing, "unrealize", G_CALLBACK(OnClientUnrealize), nullptr);
    native.inputMethod = method;
}

namespace {

// The method's windows (a candidate list, text being composed) go beside the caret.
void ShowMethodAtCaret(NativeWindow& native) {
    if (!native.inputMethod || !caret.owner || gtkbackend::Native(caret.owner) != &native) return;
    GdkRectangle area{caret.pos.x, caret.pos.y, std::max(1, caret.width), std::max(1, caret.height)};
    gtk_im_context_set_cursor_location(native.inputMethod, &area);
}

}  // namespace

void gtkbackend::ReportTypedKey(NativeWindow& native, const GdkEventKey* event) {
    GtkIMContext* method = native.inputMethod;
    const bool press = event->type == GDK_KEY_PRESS;
    if (!method || !CanCompose(event->keyval, BaseKeyval(event), Modifiers(event->state))) {
        const bool composing = native.preediting || native.waiting;
        if (method && press && composing && !event->is_modifier) EndComposing(native, event);
        ReportKey(event);
        return;
    }
    if (press) ShowMethodAtCaret(native);
    native.filtering = true;
    native.committed = false;
    native.typed.clear();
    const bool taken = gtk_im_context_filter_keypress(method, const_cast<GdkEventKey*>(event));
    native.filtering = false;
    const size_t code = event->hardware_keycode;
    const bool tracked = code < native.swallowed.size();
    if (!press) {
        const bool swallowed = tracked && native.swallowed[code];
        if (tracked) native.swallowed[code] = false;
        if (!swallowed) ReportKey(event);
        return;
    }
    // Taken without a word: a dead key, or the start of a compose sequence. The
    // method is composing then even where it shows nothing (Xlib's).
    const bool silent = taken && !native.committed;
    if (tracked) native.swallowed[code] = silent;
    native.waiting = silent;
    if (silent) return;
    if (!native.committed) ReportKey(event);
    else ReportComposedKey(event, native.typed);
}

void gtkbackend::InputMethodFocus(HWND hwnd, bool in) {
    NativeWindow* native = Native(hwnd);
    if (!native || !native->inputMethod) return;
    if (in) {
        gtk_im_context_focus_in(native->inputMethod);
        ShowMethodAtCaret(*native);
        return;
    }
    // A dead key typed before the window lost the keyboard composes nothing after it.
    gtk_im_context_focus_out(native->inputMethod);
    gtk_im_context_reset(native->inputMethod);
    native->preediting = native->waiting = false;
}

// Placing the method's windows may cost it a message to its daemon, and the
// caret moves with every read in a flood: they follow the caret only while the
// method composes, and are placed before each key it is given.
void gtkbackend::PlaceInputMethod(HWND hwnd) {
    NativeWindow* native = Native(hwnd);
    if (native && (native->preediting || native->waiting)) ShowMethodAtCaret(*native);
}
