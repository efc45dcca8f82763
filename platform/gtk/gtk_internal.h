// Internal: the desktop backend's own records. Every window of the layer that
// has a native counterpart maps to one NativeWindow; the backend reads the
// core's records (window_internal.h) and reports what the user did through the
// core:: entry points of backend.h.
#pragma once
#include <gtk/gtk.h>

#include <bitset>
#include <climits>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"
#include "platform/gtk/keys.h"

enum class NativeKind { TopLevel, Dialog, Control };

// What one control of a dialog is shown with.
enum class ControlWidget { None, PushButton, CheckBox, GroupBox, Edit, ComboBox, ListBox, Label, Icon, BlackRect, Surface };

struct NativeWindow {
    NativeKind kind = NativeKind::TopLevel;
    GtkWidget* window = nullptr;     // top-level windows and dialogs: the GtkWindow
    GtkWidget* content = nullptr;    // the box or fixed container inside it
    GtkWidget* menuBar = nullptr;    // top-level windows with a menu
    GtkWidget* drawing = nullptr;    // the client area (top-level windows, surface controls)
    GtkWidget* scrollBar = nullptr;  // windows with WS_VSCROLL
    GtkAdjustment* adjustment = nullptr;
    // Controls
    ControlWidget control = ControlWidget::None;
    GtkWidget* widget = nullptr;     // the outermost widget of a control, placed in the dialog
    GtkWidget* input = nullptr;      // the widget that takes the focus and carries the signals
    GtkListStore* store = nullptr;   // list boxes
    std::vector<std::string> shownItems;  // items of a combo or list box as the widget has them
    // Presentation: the client area waits for the next frame, an awaited echo for a millisecond at most
    bool presentPending = false;     // part of the client area is marked for the next present
    bool wholePending = false;       // all of it is
    guint frameTimer = 0;            // presents it when the frame clock has not within a frame
    guint promptTimer = 0;           // presents an awaited echo when the last present was too recent
    gint64 presentedAt = 0;          // monotonic microseconds of the last present
    // Scroll bar drag
    bool dragging = false;
    int dragPosition = 0;
    // State mirrored from the core, to tell the user's changes from the program's
    int updating = 0;                // >0 while the backend changes a widget itself
    bool reportingSize = false;      // the core is being told of a size or place the desktop gave
    bool maximized = false;          // as the window manager last reported it
    guint shrinkPending = 0;         // idle that brings a window made too large back to its allowed size
    int knownX = INT_MIN, knownY = INT_MIN;  // where the content's corner is on the screen, as last seen
    std::string menuSnapshot;        // the menu bar as last built
    GdkEvent* lastKey = nullptr;     // the last key press, replayed to open the menu bar
    bool replayingKey = false;
    // The input method of a top-level window (input_method.cpp)
    GtkIMContext* inputMethod = nullptr;  // owned by the client area's widget
    bool preediting = false;         // the method shows text it is composing
    bool waiting = false;            // it took the last key without a word: a dead key waits for the next
    bool filtering = false;          // a key press is with the method: what it commits now is that key's
    bool committed = false;          // it committed something during that press
    std::string typed;               // and that, as the characters it types
    std::bitset<256> swallowed;      // keys (hardware codes) whose press the method took and typed nothing for
};

struct GtkBackendState {
    std::unordered_map<HWND, NativeWindow> windows;
    int menuHeight = 0;         // SM_CYMENU
    int scrollWidth = 0;        // natural width of a vertical scroll bar
    GdkRectangle screen{0, 0, 1024, 768};    // the primary monitor: SM_CXSCREEN, SM_CYSCREEN
    GdkRectangle workArea{0, 0, 1024, 768};  // less the desktop's panels: SM_CXMAXIMIZED, SM_CYMAXIMIZED
    SIZE baseUnits{8, 16};      // dialog base units
    GdkEvent* lastButton = nullptr;  // the last button press: popup menus need one to grab
    guint deactivateCheck = 0;  // pending check whether another program took the focus
    guint presentActive = 0;    // pending idle that gives the core's active window the desktop's focus
    HWND caretWindow = nullptr; // the window the caret was last drawn in
    RECT caretShown{};          // and where in its client area
    guint caretBlinkTimer = 0;  // the blink's timeout source, while a caret exists
    bool caretBlinkOn = true;   // the blinking caret is in its visible half
    bool caretMoved = false;    // moved since the last blink: stays on for a whole period
    std::vector<HWND> dialogsAwaitingOwner;  // modeless dialogs whose owner was not shown when they were made
    guint awaitingOwnerIdle = 0;  // pending idle that builds them
};
extern GtkBackendState gtkState;

namespace gtkbackend {
NativeWindow* Native(HWND hwnd);  // null when the window has no native counterpart
std::string ToUtf8(const std::string& latin1);
std::string ToLatin1(const char* utf8);
GdkPixbuf* IconPixbuf(const IconResource* icon);  // new reference
GtkWindow* NativeToplevel(HWND hwnd);  // the GtkWindow of the window's top-level, if any
void ApplyCss();
bool CanPlaceWindows();  // false where the compositor places every window (Wayland)
bool DesktopKeepsSizeLimits();  // the desktop keeps a window within its maximum size, maximised too (X11)

// Windows and input (window.cpp)
void CreateTopLevel(HWND hwnd);
void ConnectToplevelSignals(HWND hwnd, NativeWindow& native);
void PlaceTopLevel(HWND hwnd, NativeWindow& native);
void UpdateScrollBar(HWND hwnd, NativeWindow& native);
// The vertical scroll bar with its two arrows, as one column.
GtkWidget* NewScrollColumn(GtkAdjustment* adjustment, GtkWidget** bar, GtkWidget** up, GtkWidget** down);
void QueuePresent(HWND hwnd);        // all of the client area at the next frame
void QueueDrawnPresent(HWND hwnd);   // what drawing changed on its surface, at the next frame
void PresentAwaited(HWND hwnd);  // at once, or a millisecond after the last present
void StopPresentTimers(NativeWindow& native);
// What a native window holds besides its widgets (the last key, its timers and
// idles), let go when the window goes, whichever way it goes.
void ReleaseSources(NativeWindow& native);
gboolean DrawSurface(GtkWidget* widget, cairo_t* cr, gpointer hwnd);
unsigned Modifiers(guint state);
void ReportKey(const GdkEventKey* event);  // to the core, as the layer's virtual key and character
guint BaseKeyval(const GdkEventKey* event);  // the key without modifiers: what its virtual key follows
TranslatedKey TranslateKeyEvent(const GdkEventKey* event);

// The input method of a top-level window (input_method.cpp)
void CreateInputMethod(HWND hwnd, NativeWindow& native);
// A key of the terminal window: through the method when it can compose, else as ReportKey.
void ReportTypedKey(NativeWindow& native, const GdkEventKey* event);
void InputMethodFocus(HWND hwnd, bool in);
void PlaceInputMethod(HWND hwnd);  // the caret moved in the window: the method's windows follow it while it composes

// Menus (menu.cpp)
void BuildMenuBar(HWND hwnd, NativeWindow& native);
bool PopupMenuOpen();  // TrackPopupMenu's menu is up (or on its way up)
void ConvertMnemonic(const std::string& text, std::string* label, std::string* accel);

// Dialogs (dialog.cpp)
void BuildDialog(HWND dialog);
void PlaceControl(HWND control);
void MirrorControl(HWND control);
void MirrorControlText(HWND control);
void FocusControl(HWND control);

// The accessibility bus (accessible.cpp)
// The client area of a top-level window: on the bus a terminal once the program hands its screen text.
GtkWidget* NewClientArea(HWND hwnd);
void ScreenMayHaveChanged(HWND hwnd);  // painted or caret moved: a reader's copy of the text is taken again
void ScreenTitleChanged(HWND hwnd);
void NameScrollColumn(GtkWidget* bar, GtkWidget* up, GtkWidget* down);
void DescribeDialog(HWND dialog);  // roles, names and labels of a built dialog
void MarkAlert(GtkWidget* window);  // a message box

// Choosers (choosers.cpp) and the Print dialog (print.cpp)
void InstallChoosers();
// Shows a GTK dialog with `show` and runs the layer's modal loop until it answers; true for OK.
bool RunDialog(GtkWidget* dialog, void (*show)(GtkWidget*));
void InstallGtkPrinting();
}  // namespace gtkbackend
