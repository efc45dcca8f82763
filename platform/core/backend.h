// Internal: the one interface between the layer's core and a backend (headless
// or GTK). The core keeps all policy: windows, geometry, activation, focus,
// painting, control state and modal loops. A backend only shows what the core
// holds and reports what the user did through the core:: entry points below.
//
// A backend reads the state it shows from the records in window_internal.h
// (WindowObject with its class, text, rectangles, surface, scroll bar and
// control state; MenuObject; the caret record; IconObject) and never changes
// them directly. Surfaces are turned into pixels with RasterizeSurface
// (surface.h). Input reaches the program only through the core:: calls below,
// which post or send the messages; the core's loop iterates the default GLib
// main context, so a backend's event sources run inside GetMessage.
#pragma once
#include <cstddef>
#include <string>

#include "platform/user.h"

// A message box waiting for its answer. The backend shows it and calls
// core::EndMessageBox once the user has picked a button.
struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
    bool done = false;  // set by core::EndMessageBox
    int result = 0;     // the button's id
};

// A popup menu waiting for a choice. The backend shows it with its top-left
// corner at the screen point and calls core::EndPopupMenu with the chosen
// command, or 0 when the menu was dismissed.
struct PopupMenuRequest {
    HMENU menu = nullptr;
    POINT at;
    HWND owner = nullptr;
    UINT flags = 0;
    bool done = false;
    UINT command = 0;
};

// Modifier keys and mouse buttons held, as the backend reports them with input
// (the state before the event; the core accounts for the event's own key or button).
constexpr unsigned ModShift = 1;
constexpr unsigned ModControl = 2;
constexpr unsigned ModAlt = 4;
constexpr unsigned ModLeftButton = 8;
constexpr unsigned ModRightButton = 16;
constexpr unsigned ModMiddleButton = 32;

// The mouse buttons in the desktop's numbering (1 left, 2 middle, 3 right): the
// flag a backend reports while one is held, its MK_ key and its messages.
struct MouseButton {
    unsigned held;
    WPARAM key;
    UINT down, up;
};
constexpr MouseButton mouseButtons[] = {
    {ModLeftButton, MK_LBUTTON, WM_LBUTTONDOWN, WM_LBUTTONUP},
    {ModMiddleButton, MK_MBUTTON, WM_MBUTTONDOWN, WM_MBUTTONUP},
    {ModRightButton, MK_RBUTTON, WM_RBUTTONDOWN, WM_RBUTTONUP},
};

// ---- Implemented by each backend, called by the core ----
namespace backend {
void Init();                          // once, before the first metric, window or modal call
int SystemMetric(int index);          // GetSystemMetrics values (frame, caption, menu, scroll bar, screen)
SIZE DialogBaseUnits();               // horizontal and vertical dialog base units in pixels
void WindowCreated(HWND hwnd);        // a window exists (hidden); its WindowObject is complete
void WindowDestroyed(HWND hwnd);      // the window (a dialog or a control too) is gone; drop what shows it
void WindowShown(HWND hwnd, bool visible);  // shown or hidden
void WindowMoved(HWND hwnd);          // outer rectangle or client size changed; the surface already has the new size
void WindowTextChanged(HWND hwnd);    // title of a window or text of a control changed
void WindowEnabled(HWND hwnd, bool enabled);  // input enabled or disabled
void WindowActivated(HWND hwnd);      // the core made this top-level window active (null: none)
void FocusChanged(HWND hwnd);         // keyboard focus moved to this window (null: none)
void MenuChanged(HWND hwnd);          // the window's menu bar was replaced or one of its items changed
void ScrollBarChanged(HWND hwnd);     // range or position of the window's vertical scroll bar changed
void CaretChanged();                  // the caret was created, moved, shown, hidden or destroyed
void SurfaceChanged(HWND hwnd);       // drawing ended on the window's surface: present it when convenient
void SurfaceAwaited(HWND hwnd);       // drawing ended that shows the echo of what the user just sent:
                                      // present it now, not at the next frame (within a millisecond or two)
void DialogCreated(HWND dialog, const char* templateName);  // controls built, WM_INITDIALOG done, shown if visible
void ControlChanged(HWND control);    // a control's check state, items, selection or font changed
void ShowMessageBox(MessageBoxRequest* request);  // open it; answer through core::EndMessageBox
void ShowPopupMenu(PopupMenuRequest* request);    // open it; answer through core::EndPopupMenu
void CancelMessageBox(MessageBoxRequest* request);  // close an unanswered box (WM_QUIT ended its loop); forget it
void CancelPopupMenu(PopupMenuRequest* request);    // close an unanswered menu likewise
void ModalLoopIdle(HWND dialog);      // a modal dialog's loop has nothing to do and is about to block
void OpenMenuBar(HWND hwnd, BYTE mnemonic);  // F10 (mnemonic 0) or Alt+letter: open the menu bar for the keyboard
void SetClipboardText(const char* text, size_t length);  // the program copied text
bool GetClipboardText(std::string* text);  // the clipboard's text; false when it holds none
void SetPrimaryText(const char* text, size_t length);  // the program selected text
bool GetPrimaryText(std::string* text);    // the primary selection's text; false when there is none
void Beep(UINT type);                 // MessageBeep
void OpenHelp(HWND hwnd, const char* file, UINT command, uintptr_t data);  // WinHelp: show the help text
void SetCursorPosition(int x, int y);  // move the mouse pointer (screen coordinates)
void CaptureChanged(HWND hwnd);       // mouse capture set (null: released)
}  // namespace backend

// ---- Implemented by the core, called by a backend ----
namespace core {
// Keyboard: posts WM_KEYDOWN / WM_SYSKEYDOWN (and the matching key-up), which
// go to the window that has the focus when they are taken from the queue, or
// the active window when nothing has the focus; a disabled window's are
// dropped. `character` is what the key produces (0 for none). GetKeyState
// reports `modifiers` while the message is handled; a modifier key counts as
// held from its own press to its own release.
void InputKey(WORD virtualKey, BYTE character, unsigned modifiers, bool down);
// A character that an input method committed (a dead key and the key after it,
// a composed character): WM_CHAR, to the window that takes keys as InputKey's
// do, with no key message around it. A committed string is one call for each
// character, in order.
void InputCharacter(BYTE character, unsigned modifiers);
// The character a key produces on a US layout: for a backend without its own keymap.
BYTE KeyCharacter(WORD virtualKey, unsigned modifiers);
// Mouse, in client coordinates of `hwnd` (WM_MOUSEMOVE, WM_[LMR]BUTTON{DOWN,UP}).
// Goes to the capture window when one is set; a press activates an inactive window.
void InputMouse(HWND hwnd, UINT message, int x, int y, unsigned modifiers);
// Right button on the frame, caption, menu bar or scroll bar (screen point).
void InputNonClientRightButton(HWND hwnd, int screenX, int screenY);
void UserActivate(HWND hwnd);        // the user activated the window (a disabled owner passes it to its dialog)
void UserDeactivate();               // another program became active
void UserClose(HWND hwnd);           // the close button or Alt+F4: WM_CLOSE
SIZE UserResize(HWND hwnd, int width, int height);  // a drag of the frame; returns the outer size allowed
void UserMoved(HWND hwnd, int x, int y);          // the window was dragged: its new outer top-left corner
void UserMaximize(HWND hwnd, bool maximize);      // the maximise button, or restoring from maximised
MINMAXINFO SizeLimits(HWND hwnd);                 // WM_GETMINMAXINFO over the defaults: the desktop's size hints
void UserFocus(HWND hwnd);                        // the user put the keyboard focus on a control (a click)
void UserScroll(HWND hwnd, WORD code, int position);  // WM_VSCROLL from the scroll bar
void UserMenuCommand(HWND hwnd, UINT command);  // an item of the menu bar was chosen
void UserClickedButton(HWND control);            // auto check boxes toggle, then BN_CLICKED
void UserEditedText(HWND control, const char* text);  // edit box or combo box text typed
void UserSelectedItem(HWND control, int index);  // list or combo entry chosen
void UserDoubleClickedItem(HWND control, int index);
void EndMessageBox(MessageBoxRequest* request, int button);
void EndPopupMenu(PopupMenuRequest* request, UINT command);
// The window's text as its SetScreenTextProc gives it; false when it has none.
bool ScreenText(HWND hwnd, SCREENTEXT* text);
}  // namespace core
