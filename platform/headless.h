// Test API of the headless backend: no display. A test answers message boxes,
// dialogs and popup menus when they open, injects keys and mouse input, moves
// the clock for timers and reads back what the program showed.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/user.h"

namespace headless {

// Destroys every window, class, timer, menu, accelerator table and dialog
// without sending messages; empties the queue, the clipboard and every record;
// takes the caret away, puts the clock back and the handlers to their defaults;
// drops profile writes not yet saved.
// Module instances and icons stay valid.
void Reset();

// Dispatches everything pending without blocking (TranslateAccelerator with the
// given table first, as the program's loop does); returns how many messages it
// dispatched. A WM_QUIT stops it and stays pending.
int Pump(HWND acceleratorWindow = nullptr, HACCEL accelerators = nullptr);
// Pumps, waiting on the main context between rounds, until `done` holds or the
// timeout passes (sockets, helper threads). Returns whether `done` held.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 5000, HWND acceleratorWindow = nullptr,
               HACCEL accelerators = nullptr);
// Whether PostQuitMessage has been called and its WM_QUIT not yet taken.
bool QuitPending(int* exitCode = nullptr);

// Whole-file replacements (renames) the profile store has made since the
// reset. Writes wait for the end of the turn: the next GetMessage or
// PeekMessage (a pump), or WritePrivateProfileString(NULL, NULL, NULL, file).
int ProfileReplacements();

// Moves the layer's clock forward. A timer fires once per pump however far the
// clock moved, as a timer that fell behind does: step one period at a time.
void AdvanceClock(unsigned milliseconds);

// ---- Message boxes ----
struct MessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
};
// Returns the button pressed; without a handler every box answers IDOK.
void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler);
const std::vector<MessageBoxRecord>& MessageBoxes();  // every box shown since the reset

// ---- Dialogs ----
// Called once per dialog (modal or modeless) after its WM_INITDIALOG, with the
// template's name. It may set control texts and click buttons; an EndDialog
// there ends a modal dialog before its loop runs.
void SetDialogHandler(std::function<void(const char* templateName, HWND dialog)> handler);
// Called whenever a modal dialog's loop has nothing left to do and would wait:
// the place to act again after keys were handled. Without either handler a
// modal dialog waits as it would for a user (for sockets or timers to end it).
void SetDialogIdleHandler(std::function<void(HWND dialog)> handler);
// The user's actions on a control of a dialog; false when there is no such control.
BOOL ClickButton(HWND dialog, int id);  // auto check boxes toggle, then WM_COMMAND with BN_CLICKED
BOOL EditControlText(HWND dialog, int id, const char* text);  // the text typed over: EN_CHANGE / CBN_EDITCHANGE
BOOL SelectItem(HWND dialog, int id, int index);        // CBN_SELCHANGE / LBN_SELCHANGE
BOOL DoubleClickItem(HWND dialog, int id, int index);   // and LBN_DBLCLK

// ---- Menus ----
// Gets the popup menu and its screen point; returns the chosen command, or 0
// for a dismissed menu. The menu can be read with the public menu calls.
void SetPopupMenuHandler(std::function<UINT(HMENU menu, POINT at)> handler);
int PopupMenuCount();  // popup menus shown since the reset
void ChooseMenuCommand(HWND hwnd, UINT command);  // an item of the menu bar chosen with the mouse
struct MenuBarOpen {
    HWND hwnd = nullptr;
    BYTE mnemonic = 0;  // 0 for F10
};
const std::vector<MenuBarOpen>& MenuBarOpens();  // F10 and Alt+letter on a window with a menu bar

// ---- Keyboard ----
constexpr unsigned Shift = 1;
constexpr unsigned Control = 2;
constexpr unsigned Alt = 4;
// A key pressed and released with the modifiers held, on the focus window (else
// the active window). The character it produces follows a US layout.
void PressKey(WORD virtualKey, unsigned modifiers = 0);
void PressKeyProducing(WORD virtualKey, unsigned modifiers, BYTE character);
// One key pressed, or released, with the modifiers held before it, as a desktop
// reports each event (a modifier key holds its own modifier from its press to
// its release): a combination typed one key at a time.
void KeyDown(WORD virtualKey, unsigned modifiers = 0);
void KeyUp(WORD virtualKey, unsigned modifiers = 0);
void KeyDownProducing(WORD virtualKey, unsigned modifiers, BYTE character);
// Each byte as the key that types it (letters, digits, punctuation, CR, BS, TAB,
// ESC, Ctrl+letter for 1 to 26; other bytes as a key without a virtual key).
void TypeText(const char* text);
// Characters as an input method commits them (a dead key, then the key that
// completes it): WM_CHAR for each byte, in order, without key messages.
void CommitText(const char* text);

// ---- Mouse ----
// WM_MOUSEMOVE and WM_[LMR]BUTTON{DOWN,UP} at a client point.
void Mouse(HWND hwnd, UINT message, int x, int y, unsigned modifiers = 0);
void Click(HWND hwnd, int x, int y);          // left button down and up
void NonClientRightClick(HWND hwnd);          // right button on the caption: WM_NCRBUTTONDOWN

// ---- Windows ----
void Activate(HWND hwnd);  // the user activates the window
void Deactivate();         // another program becomes active
void Close(HWND hwnd);     // the close button
void Maximize(HWND hwnd, bool maximize);  // the desktop maximises the window, or restores it
SIZE Resize(HWND hwnd, int width, int height);  // a drag of the frame; returns the size the limits allowed
void Scroll(HWND hwnd, WORD code, int position = 0);  // the scroll bar sends WM_VSCROLL

// ---- What the program showed ----
struct CaretState {
    HWND owner = nullptr;
    bool created = false;
    bool visible = false;
    POINT pos;
    SIZE size;
};
CaretState Caret();
int BeepCount();
struct HelpRequest {
    HWND hwnd = nullptr;
    std::string file;
    UINT command = 0;
    uintptr_t data = 0;
};
const std::vector<HelpRequest>& HelpRequests();
std::string ClipboardText();
bool ClipboardHasText();
void SetClipboardText(const std::string& text);  // as another program would
// A text held in memory, as the clipboard and the primary selection are.
struct HeldText {
    bool hasText = false;
    std::string text;
};
HeldText PrimarySelection();                        // what a drag in the window offered, or another program
void SetPrimarySelection(const std::string& text);  // another program selected text
COLORREF ReadPixel(HWND hwnd, int x, int y);     // a pixel of the window's client area
// What the window's SetScreenTextProc hands an assistive technology, as a
// reader would be given it; `present` false when the window has none.
struct ScreenTextState {
    bool present = false;
    std::vector<std::string> rows;  // trailing blanks left out
    int cursorRow = -1, cursorColumn = -1;
    RECT selection{};
    SIZE cell{};
};
ScreenTextState ReadScreenText(HWND hwnd);
// Drawings of the window that a display would have presented at once, not at
// its next frame, since the reset: those that showed the host's echo of what
// the user had just sent.
int PromptPresents(HWND hwnd);

// ---- Message trace ----
// Starts collecting the lines of the layer's message trace: every message that
// reaches a window procedure of the program or a dialog procedure, and the list
// selections and chooser answers the program reads, as the desktop backend
// writes them to the file named by ORVANDALE_MESSAGE_TRACE.
void StartMessageTrace();
std::vector<std::string> TakeMessageTrace();  // the lines since the start or the last take
}  // namespace headless
