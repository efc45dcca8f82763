// Internal: the records of the window manager, shared by the core's files and
// read (never written) by the backends.
#pragma once
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/resource.h"
#include "platform/user.h"

struct Surface;

struct ModuleObject {
    const ResourceSet* resources = nullptr;
};
struct IconObject {
    const IconResource* resource = nullptr;
};
enum class CursorShape { Arrow, IBeam };
struct CursorObject {
    CursorShape shape = CursorShape::Arrow;
};

enum class ControlKind { None, Button, Edit, Static, ComboBox, ListBox, Dialog };
constexpr const char* DialogClass = "#dialog";  // the layer's class of dialog windows
constexpr DWORD ControlTypeMask = 0x000F;  // the BS_* or SS_* type in a button's or static's style

struct ScrollBarState {
    int minPos = 0;
    int maxPos = 100;
    int pos = 0;
};

// What a dialog window carries besides its window.
struct DialogState {
    DLGPROC proc = nullptr;
    bool modal = false;
    bool ended = false;  // EndDialog was called
    int result = 0;      // EndDialog's value
    HWND focusControl = nullptr;  // the control that had the focus last
    std::string templateName;     // the template it was built from
};

// State of a built-in control; the text is the window's text.
struct ControlState {
    UINT check = 0;                  // buttons: 0 or 1
    std::vector<std::string> items;  // combo and list boxes
    int selection = -1;              // combo and list boxes: -1 for none
    HICON icon = nullptr;            // SS_ICON statics
};

struct WindowClassRecord {
    std::string name;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName{};  // empty: no class menu
    ControlKind kind = ControlKind::None;
};

struct WindowObject {
    bool destroyed = false;
    bool destroying = false;  // DestroyWindow is under way
    const WindowClassRecord* windowClass = nullptr;  // stays valid while the window lives
    ControlKind kind = ControlKind::None;
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    std::string text;  // title or control text
    DWORD style = 0;
    HWND parent = nullptr;       // WS_CHILD windows: the parent
    HWND owner = nullptr;        // top-level windows: the owner (a dialog's owner window)
    std::vector<HWND> children;  // in creation order, which is also the tab order
    int id = 0;                  // control id of a child
    RECT rect;        // outer rectangle: screen coordinates, or the parent's client coordinates for a child
    RECT normalRect;  // the rectangle to restore from maximised
    int clientWidth = 0;
    int clientHeight = 0;
    Surface* surface = nullptr;  // the client area's pixels
    HMENU menu = nullptr;        // menu bar of a top-level window
    bool visible = false;
    bool enabled = true;
    bool zoomed = false;
    RECT update;               // bounding rectangle of the update region
    bool updateErase = false;  // the background is to be erased at the next BeginPaint
    ScrollBarState vscroll;
    HFONT font = nullptr;  // WM_SETFONT
    std::unique_ptr<DialogState> dialog;
    ControlState control;
    SCREENTEXTPROC screenText = nullptr;  // SetScreenTextProc
};

// Every window, class and the input state of the process.
struct WindowManager {
    std::vector<std::unique_ptr<WindowObject>> windows;  // never freed during a run
    std::unordered_set<const WindowObject*> known;
    // The handle that Live found last. Windows are never freed during a run, so
    // checking it again costs a compare instead of a look-up.
    const WindowObject* lastKnown = nullptr;
    std::vector<std::unique_ptr<WindowClassRecord>> classes;  // registered by the program
    std::vector<std::unique_ptr<WindowClassRecord>> retiredClasses;  // unregistered, kept for their windows
    HWND active = nullptr;
    HWND focus = nullptr;
    HWND capture = nullptr;
    std::vector<HWND> activationOrder;  // last activated at the back
    POINT cursor;
    bool backendReady = false;
};
extern WindowManager windowManager;

struct MenuItem {
    std::string text;
    UINT id = 0;
    UINT flags = 0;          // MF_* state and kind
    HMENU submenu = nullptr;  // MF_POPUP items
};

struct MenuObject {
    bool popup = false;
    std::vector<MenuItem> items;
    HMENU parent = nullptr;  // the menu holding this one as a popup item
    HWND window = nullptr;   // the window whose menu bar this is
};

struct CaretRecord {
    HWND owner = nullptr;  // null: no caret
    int width = 0;
    int height = 0;
    POINT pos;
    bool visible = false;
};
extern CaretRecord caret;

namespace core {
void EnsureBackend();
int Metric(int index);

// Windows
WindowObject* LookUpLive(HWND hwnd);  // Live for a handle other than the last one
// Null for unknown or destroyed handles. The handle checked last costs a compare.
inline WindowObject* Live(HWND hwnd) {
    if (hwnd && hwnd == windowManager.lastKnown) return hwnd->destroyed ? nullptr : hwnd;
    return LookUpLive(hwnd);
}
bool IsChildWindow(const WindowObject* w);
HWND TopLevelOf(HWND hwnd);
POINT ClientOrigin(HWND hwnd);  // screen coordinates of the client area's top-left corner
bool IsDescendant(HWND ancestor, HWND hwnd);  // hwnd is ancestor or lies below it
bool AcceptsInput(HWND hwnd);  // enabled, and so are its ancestors
void ActivateWindow(HWND hwnd, WPARAM code);
void InvalidateTree(HWND hwnd);  // the window and every child, with erase

struct CreateParams {
    const char* className = nullptr;
    const char* title = nullptr;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;  // the parent of a child, the owner of a top-level window
    HMENU menu = nullptr;   // a child's id as a handle
    HINSTANCE instance = nullptr;
    void* param = nullptr;
    std::unique_ptr<DialogState> dialog;
};
HWND CreateWindowFrom(CreateParams& params);

// A window of the backend's own that is modal to `owner` (a message box, a
// chooser): as with a modal dialog of the layer, the owner's top-level window
// is disabled meanwhile, and the active window gives up the activation and the
// focus, which come back to it when the native window has closed.
struct NativeModal {
    HWND disabled = nullptr;  // the owner's top-level, when this disabled it
    HWND active = nullptr;    // active before
    HWND focus = nullptr;     // had the focus before
};
NativeModal BeginNativeModal(HWND owner);
void EndNativeModal(const NativeModal& modal);
SIZE OuterSize(DWORD style, bool hasMenu, int clientWidth, int clientHeight);  // for a top-level window
void FreeAllWindows();

// Messages
void ResetMessages();
uint64_t Now();  // milliseconds, monotonic, plus the test clock's offset
void AdvanceClock(uint64_t milliseconds);
bool ModifierDown(unsigned modifier);
// Runs GetMessage, TranslateMessage and DispatchMessage until `done` is set; a
// WM_QUIT ends it and is posted again. Returns false on WM_QUIT.
bool RunModalLoop(const bool& done);
// A modal loop's `done` was set from outside a dispatch (a native dialog's
// button, a menu choice): posts WM_NULL so a GetMessage waiting in that loop
// returns and the loop looks at `done` again.
void WakeModalLoop();
// Blocks until a message is waiting or one iteration of the main context has run.
void WaitForMessage();
void PostUserCommand(HWND hwnd, UINT command);  // WM_COMMAND of a menu item the user chose
// The echo of what the user typed: a send made while the program handles the
// user's input (a key, a paste) awaits it; a read that returns bytes in the
// echo window after that send brings it, and drawing that shows it is
// presented at once.
void NoteSent();       // send took bytes
void NoteReceived();   // recv returned bytes
bool EchoOnScreen();   // what is being drawn came in after the user's send, within the echo window
bool PollQuit(int* exitCode);  // is a WM_QUIT pending (not taken)?
bool TakeQuit(int* exitCode);  // takes a pending WM_QUIT away; whether there was one

// Timers, paint, caret, menus, dialogs, clipboard
void KillTimersOf(HWND hwnd);
bool NextTimerDue(uint64_t* due);
bool TakeDueTimer(HWND filter, MSG* msg, bool remove);
void ResetTimers();
HWND WindowToPaint(HWND filter);
void DestroyCaretOf(HWND hwnd);
void ResetCaret();
MenuObject* LiveMenu(HMENU menu);  // null for unknown or destroyed handles
void DestroyWindowMenu(HWND hwnd);
void ResetMenus();
void ResetAccelerators();
void NotifyMenuChanged(HMENU menu);
BYTE MnemonicOf(const std::string& text);  // the letter after the '&' of a menu text, upper case; 0 for none
bool MenuHasMnemonic(HMENU menu, BYTE mnemonic);  // an item of the menu (a menu bar's title) has it
LRESULT DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void NotifyParent(HWND control, WORD code);  // WM_COMMAND(id, code, control) to the parent
void ResetClipboard();
const AccelTemplate* FindAccelTemplate(HINSTANCE instance, const char* name);

// The message trace (trace.cpp), for tests: off unless ORVANDALE_MESSAGE_TRACE
// names a file or a test collects the lines.
bool Tracing();
void CollectTrace(std::vector<std::string>* lines);  // null: stop collecting
std::string TraceName(HWND hwnd);
std::string TraceKeyName(WPARAM virtualKey);  // "C", "VK_F10"  // the window's class, or "dialog:" and its template, "/id" for a control
void TraceMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void TraceResult(const std::string& line);
}  // namespace core
