// Windows, messages, dialogs, menus, accelerators, caret, timers, scroll bars,
// clipboard, message boxes and help: the window-manager half of the layer.
#pragma once
#include "platform/types.h"

// ---- Messages ----
constexpr UINT WM_NULL = 0x0000;
// The numbers are Win32's own; a gap in the sequence is a Win32 message that is not declared here.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
// The three SYS key messages lie 4 above their plain counterparts: WM_KEYDOWN 0x0100 gives 0x0104,
// WM_CHAR 0x0102 gives 0x0106. Win32 sends them for keys pressed with Alt.
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
// Win32 reserves the numbers below this for the system, so a program's private messages start here
// and count upwards.
constexpr UINT WM_USER = 0x0400;

// WM_SIZE types
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_NCRBUTTONDOWN hit-test codes in wParam
constexpr WPARAM HTCAPTION = 2;

// Mouse messages: buttons and keys held, in wParam
constexpr WPARAM MK_LBUTTON = 0x0001;
// These are bits and can be held together: left button with Shift is 0x0005. Test with a mask, not
// for equality.
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// WM_ACTIVATE codes
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
// Both active codes are nonzero, so a test for activation should compare with WA_INACTIVE rather
// than with WA_ACTIVE alone.
constexpr WPARAM WA_CLICKACTIVE = 2;

// ---- Window styles ----
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
// Two bits, WS_BORDER | WS_DLGFRAME (0x00800000 | 0x00400000). A window with only a border also
// gives a nonzero result under this mask, so compare the masked value with WS_CAPTION itself.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
// This bit and the next are also WS_GROUP and WS_TABSTOP. Which meaning holds depends on the
// window: a box in the caption of a framed window, or keyboard grouping for a control in a dialog.
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The sum of WS_CAPTION 0xC0, WS_SYSMENU 0x08, WS_THICKFRAME 0x04 and the two boxes 0x02 and 0x01,
// each times 0x10000. Keep it in step if one of those changes.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;

// The lowest int cannot be mistaken for a real coordinate, so small negative positions such as -5
// keep their ordinary meaning.
constexpr int CW_USEDEFAULT = INT_MIN;

// ShowWindow codes
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

// ---- Scroll bars ----
constexpr int SB_VERT = 1;
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr WPARAM SB_PAGEUP = 2;
constexpr WPARAM SB_PAGEDOWN = 3;
constexpr WPARAM SB_THUMBPOSITION = 4;
// Position 300 while dragging arrives as MAKEWPARAM(5, 300) = 0x012C0005. The high word holds 16
// bits, so a position above 65535 loses its upper part on the way.
constexpr WPARAM SB_THUMBTRACK = 5;
constexpr WPARAM SB_TOP = 6;
constexpr WPARAM SB_BOTTOM = 7;
constexpr WPARAM SB_ENDSCROLL = 8;
// WM_VSCROLL carries the code in the low word of wParam and, for the two thumb
// codes, the position in the high word.

// ---- System metrics ----
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXMAXIMIZED = 61;  // a maximised window: the screen less the desktop's panels
constexpr int SM_CYMAXIMIZED = 62;

// ---- Virtual keys ----
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;  // Alt
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
// Win32's names for Page Up and Page Down. Codes in this block overlap ASCII: 0x21 is also '!' and
// VK_DELETE 0x2E is also '.', so never compare a WM_CHAR character with them.
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
// Digit n is VK_NUMPAD0 + n, so keypad 7 is 0x67, while the 7 of the main row is 0x37.
constexpr WORD VK_NUMPAD0 = 0x60;  // to VK_NUMPAD9, 0x69
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SEPARATOR = 0x6C;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F12 = 0x7B;
// Letters and digits are their upper-case ASCII codes ('A' = 0x41).

// ---- Window classes and windows ----
struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = nullptr;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

// WM_CREATE's lParam points at this record.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    // The order is the reverse of CreateWindow's x, y, width, height. A positional initialiser in
    // the call's order would swap the size with the position.
    int cy = 0, cx = 0, y = 0, x = 0;
    DWORD style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
};

// In Win32, WM_GETMINMAXINFO passes this record by pointer in lParam and the window procedure
// changes it in place. In the size fields x is a width and y a height.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// BeginPaint fills this record and EndPaint takes it back, so keep the same one, unchanged,
// between the two calls.
struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
};

ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* className, HINSTANCE instance);
HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
// By Win32's convention the result tells whether the window was visible before, not whether the
// call succeeded.
BOOL ShowWindow(HWND hwnd, int showCode);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates, frame included
// Client coordinates start at (0, 0) in Win32, so right and bottom are the width and height. Use
// ClientToScreen before comparing with GetWindowRect.
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL SetWindowText(HWND hwnd, const char* text);
int GetWindowText(HWND hwnd, char* buffer, int size);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND GetActiveWindow();
HWND GetParent(HWND hwnd);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
int GetSystemMetrics(int index);

// ---- Messages and the loop ----
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Posting queues the message and returns at once, whereas SendMessage waits for the procedure's
// result. A pointer in lParam must therefore outlive the function that posts it.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Returns FALSE on WM_QUIT, which ends the usual loop; the exit code given to PostQuitMessage is
// then in wParam. Two zero filters admit every message.
BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlag);
// In Win32 this makes WM_CHAR from key messages, so it comes before DispatchMessage, and after
// TranslateAccelerator and IsDialogMessage have had their chance to consume the message.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
// The result is a signed short, so a key that is down gives a negative number and `< 0` is a
// sufficient test.
short GetKeyState(int virtualKey);  // high bit set while the key is down

// ---- Painting ----
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // null rect: whole client area
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
// Win32 validates the update region here. A WM_PAINT handler that skips the BeginPaint and
// EndPaint pair, and does not validate otherwise, is sent WM_PAINT again and again.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC GetDC(HWND hwnd);
// Pairs with GetDC only; a DC from BeginPaint goes back through EndPaint.
int ReleaseDC(HWND hwnd, HDC dc);

// ---- Caret ----
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(POINT* point);
BOOL ShowCaret(HWND hwnd);
// Hides add up in Win32: after two calls the caret needs two ShowCaret calls to reappear.
BOOL HideCaret(HWND hwnd);

// ---- Timers ----
UINT SetTimer(HWND hwnd, UINT id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT id);

// ---- Scroll bars ----
void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // returns the previous position
int GetScrollPos(HWND hwnd, int bar);
void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);

// ---- Menus ----
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
// MF_ENABLED, MF_UNCHECKED, MF_STRING and MF_BYCOMMAND are all zero, so masking cannot find them.
// An item is enabled when neither this bit nor MF_DISABLED is set.
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
// Decides how the `item` or `position` argument of the menu calls is read: as a zero-based
// position with this bit, as a command id without it.
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;

HMENU LoadMenu(HINSTANCE instance, const char* name);
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // with every submenu in it
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // 0xFFFFFFFF for a popup item
// Check for the missing value before masking: 0xFFFFFFFF & MF_CHECKED is 8, so a missing item
// would look checked.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // MF_* flags, 0xFFFFFFFF when missing
int GetMenuString(HMENU menu, UINT item, char* buffer, int size, UINT flags);
// For MF_POPUP items `id` is the submenu handle cast to uintptr_t.
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t id, const char* text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, uintptr_t id, const char* text);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);  // previous state, 0xFFFFFFFF when missing
BOOL DrawMenuBar(HWND hwnd);
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// ---- Accelerators ----
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
// Modifiers are added to FVIRTKEY: Ctrl+Shift with a virtual key is 0x01 | 0x04 | 0x08 = 0x0D.
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
// Nonzero means the key was turned into a command; the loop must then skip TranslateMessage and
// DispatchMessage, or the key acts twice.
int TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);

// ---- Dialogs and controls ----
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

// Control styles
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
// Button kinds are numbers, not bits: 3 contains BS_DEFPUSHBUTTON's 1. Compare the whole kind; the
// SS_ kinds below work the same way.
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_GROUPBOX = 0x0007;
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_ICON = 0x0003;
constexpr DWORD SS_BLACKRECT = 0x0004;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_AUTOHSCROLL = 0x0040;
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD DS_MODALFRAME = 0x0080;

// Button, combo box and list box messages
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
// The message carries no buffer size. Ask CB_GETLBTEXTLEN first and allow one more byte for the
// terminating zero.
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
// Index 0 is a valid entry, so compare with CB_ERR instead of testing for zero.
constexpr LRESULT CB_ERR = -1;
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr LRESULT LB_ERR = -1;
// Notifications in the high word of WM_COMMAND's wParam
constexpr WORD BN_CLICKED = 0;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_EDITCHANGE = 5;
// Equal to CBN_SELCHANGE, so the high word alone does not tell a list box from a combo box. Look
// at the control's id in the low word as well.
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
// Modeless, unlike DialogBox: it returns while the dialog is open, so the program's own loop must
// pass messages to IsDialogMessage for keyboard navigation, and DestroyWindow, not EndDialog,
// closes it.
HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc);
BOOL EndDialog(HWND dialog, int result);
BOOL IsDialogMessage(HWND dialog, MSG* msg);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

DLGPROC MakeProcInstance(DLGPROC proc, HINSTANCE instance);
// The overloads keep the callback's type without a cast. A bare nullptr matches both and does not
// compile.
ABORTPROC MakeProcInstance(ABORTPROC proc, HINSTANCE instance);
void FreeProcInstance(DLGPROC proc);
void FreeProcInstance(ABORTPROC proc);

// ---- Mouse ----
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL SetCursorPos(int x, int y);
BOOL GetCursorPos(POINT* point);

// ---- Resources ----
// Cursor names: the layer's predefined cursors, given with a null instance.
extern const char* const IDC_ARROW;
extern const char* const IDC_IBEAM;
HICON LoadIcon(HINSTANCE instance, const char* name);
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
int LoadString(HINSTANCE instance, UINT id, char* buffer, int size);

// ---- Message boxes and sounds ----
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONHAND = 0x0010;
// The same value as MB_ICONHAND, so the two cannot both be case labels in one switch.
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
// Icons are numbers in the second hex digit, not bits: 0x30 is also hand plus question. One icon
// joins one button set, as in MB_YESNO | MB_ICONQUESTION = 0x24.
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBox(HWND owner, const char* text, const char* caption, UINT style);
BOOL MessageBeep(UINT type);

// ---- Clipboard ----
constexpr UINT CF_TEXT = 1;
BOOL OpenClipboard(HWND hwnd);
// The Win32 order for copying is OpenClipboard, this call, SetClipboardData, CloseClipboard;
// emptying is what makes the opening window the owner.
BOOL EmptyClipboard();
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);  // the clipboard owns the block from then on
// The block stays the clipboard's: copy the text out before CloseClipboard and do not free it.
HGLOBAL GetClipboardData(UINT format);
BOOL CloseClipboard();

// ---- Primary selection ----
// The X selection beside the clipboard: the text last selected with the mouse,
// which the middle button pastes. CF_TEXT only; no opening or closing.
HGLOBAL SetPrimarySelectionData(UINT format, HGLOBAL data);  // the selection owns the block from then on
// Copy the text if it must survive another call, and leave the block unfreed.
HGLOBAL GetPrimarySelectionData(UINT format);  // a block of the layer's, valid until the next call; null: no text

// ---- Screen text for assistive technology ----
// A window whose content the program draws as rows of text hands that text to
// the desktop's assistive technology (a screen reader) through a procedure the
// layer calls only while one reads the window: when it asks, and at most once
// a frame after the window's surface changed or the caret moved while one
// follows it. Never on the program's own paths.
constexpr int ScreenTextRows = 24;
struct SCREENTEXT {
    const BYTE* rows[ScreenTextRows] = {};  // each row's characters, valid during the call; null: a blank row
    int lengths[ScreenTextRows] = {};       // each row's length, its trailing blanks left out
    int cursorRow = -1;                     // the cursor's cell; -1 while the rows shown hold no cursor
    int cursorColumn = -1;
    RECT selection{};  // the selected cells: columns left to right - 1, rows top to bottom - 1; empty for none
    SIZE cell{};       // pixels of one cell in the client area, which row 0, column 0 starts
};
typedef void (*SCREENTEXTPROC)(HWND hwnd, SCREENTEXT* text);
// Makes `proc` the source of the window's text (null: none); false for no such window.
BOOL SetScreenTextProc(HWND hwnd, SCREENTEXTPROC proc);

// ---- Help ----
constexpr UINT HELP_INDEX = 3;
constexpr UINT HELP_HELPONHELP = 4;
BOOL WinHelp(HWND hwnd, const char* helpFile, UINT command, uintptr_t data);
