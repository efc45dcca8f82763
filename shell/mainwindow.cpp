/*
 * Routes the messages of the terminal window to the modules that do the work. MAINWINDOWPROC looks
 * a message up in one table, and OnCommand looks menu and accelerator ids up in a second; messages
 * without an entry get the system's default handling. OnCreate prepares the window, the splash and
 * the timer, OnTimer later removes the splash, and OnDestroy releases fonts, timer and connection
 * and ends the message loop. The splash handles live in mainWindowState between these calls.
 */
#include "shell/mainwindow.h"

#include "net/connection.h"
#include "net/hosts.h"
#include "net/transport.h"
#include "platform/gdi.h"
#include "print/print.h"
#include "resources/ids.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "shell/about.h"
#include "shell/app.h"
#include "telnet/filter.h"
#include "telnet/keyboard.h"
#include "terminal/display.h"
#include "terminal/screen.h"
#include "terminal/selection.h"

MainWindowState mainWindowState;

namespace {

// Without MF_BYPOSITION the item is found by command id, in submenus of the menu bar too.
void MarkMenuItem(HWND hwnd, UINT command, bool on) {
    CheckMenuItem(GetMenu(hwnd), command, on ? MF_CHECKED : MF_UNCHECKED);
}

// The procedure instance must live as long as the window, so it is kept until OnTimer frees both.
// A failure costs just a beep: the null handle makes OnTimer skip the splash.
void OpenSplash(HWND hwnd) {
    mainWindowState.splashProc = MakeProcInstance(SPLASHDLGPROC, app.appInstance);
    mainWindowState.splashWindow = CreateDialog(app.appInstance, "splash", hwnd, mainWindowState.splashProc);
    if (!mainWindowState.splashWindow) MessageBeep(0);
}

// Takes the handle by reference to null it, so a repeated call does nothing.
void DeleteFont(HFONT& font) {
    if (font) DeleteObject(font);
    font = nullptr;
}

// ---- Commands ----
void NewConnection(HWND) { LaunchInstance(nullptr); }
// Starts at the top row of the view, so a view scrolled back prints the rows it shows.
void PrintVisibleScreen(HWND hwnd) { PrintScreen(hwnd, display.viewTop, ScreenRows); }
void TogglePrintCapture(HWND hwnd) { StartPrintCapture(hwnd); }
void Exit(HWND hwnd) {
    PostQuitMessage(0);
    // Sends WM_DESTROY before it returns, so OnDestroy does the cleanup inside this call.
    DestroyWindow(hwnd);
}
void Copy(HWND hwnd) { CopySelection(hwnd); }
void Paste(HWND hwnd) { PasteClipboard(hwnd); }
void HelpIndex(HWND hwnd) { WinHelp(hwnd, "orvand.hlp", HELP_INDEX, 0); }
void UsingHelp(HWND hwnd) { WinHelp(hwnd, "", HELP_HELPONHELP, 0); }
void About(HWND hwnd) { RunModalDialog(hwnd, "About", ABOUTDLGPROC); }
void ToggleShowCodes(HWND hwnd) {
    receiveFilter.ShowCodes = !receiveFilter.ShowCodes;
    MarkMenuItem(hwnd, CmdShowCodes, receiveFilter.ShowCodes);
}
void ToggleWrap(HWND hwnd) {
    settings.wrap = !settings.wrap;
    MarkMenuItem(hwnd, CmdWrap, settings.wrap);
}
void Setup(HWND hwnd) { RunModalDialog(hwnd, "setup", SETUPDLGPROC); }

struct CommandEntry {
    int command;
    void (*run)(HWND);
};
// Order does not matter here; OnCommand ignores an id that has no entry.
constexpr CommandEntry commands[] = {
    {CmdNewConnection, NewConnection}, {CmdPrintScreen, PrintVisibleScreen},
    {CmdTogglePrintCapture, TogglePrintCapture}, {CmdExit, Exit},
    {CmdCopy, Copy}, {CmdPaste, Paste},
    {CmdHelpIndex, HelpIndex}, {CmdUsingHelp, UsingHelp},
    {CmdAbout, About}, {CmdShowCodes, ToggleShowCodes},
    {CmdWrap, ToggleWrap}, {CmdSetupDialog, Setup},
};

// ---- Messages ----
LRESULT OnCreate(HWND hwnd, WPARAM, LPARAM) {
    SubclassCtl3d(hwnd, 0xFFFF);
    PreparePrintDialog(hwnd);
    SetUpScrollBar(hwnd);
    SetScreenTextProc(hwnd, FillScreenText);
    OpenSplash(hwnd);
    // One tick per second, which makes splashCountdown a number of seconds.
    SetTimer(hwnd, TerminalTimer, 1000, nullptr);
    ClearScreenBuffer();
    display.hasCaret = 1;
    ShowCaret(hwnd);
    RECT frame;
    GetWindowRect(hwnd, &frame);
    // Set before the move because resizing raises WM_GETMINMAXINFO, where LimitTerminalSize can
    // cut down the 3000 by 3000 asked for below.
    display.sizeLimited = 1;
    MoveWindow(hwnd, frame.left, frame.top, 3000, 3000, FALSE);
    if (settings.MaximizeOnStart) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    return 0;
}

LRESULT OnDestroy(HWND hwnd, WPARAM, LPARAM) {
    DeleteFont(terminalFonts.normalFont);
    DeleteFont(terminalFonts.boldFont);
    KillTimer(hwnd, TerminalTimer);
    CloseConnection();
    // Without this the message loop would keep running with no window left.
    PostQuitMessage(0);
    return 0;
}

LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM) {
    // The menu starts unchecked and LoadSettings also writes settings.wrap, so the mark is brought
    // up to date at each activation.
    if (LOWORD(wParam) != WA_INACTIVE) MarkMenuItem(hwnd, CmdWrap, settings.wrap);
    ActivateTerminal(hwnd, wParam);
    return 0;
}

LRESULT OnPaint(HWND hwnd, WPARAM, LPARAM) {
    PaintTerminal(hwnd);
    return 0;
}

LRESULT OnClose(HWND hwnd, WPARAM, LPARAM) {
    DestroyWindow(hwnd);
    return 0;
}

// The system can send this before WM_CREATE, so nothing here may depend on OnCreate having run.
LRESULT OnGetMinMaxInfo(HWND, WPARAM, LPARAM lParam) {
    LimitTerminalSize(reinterpret_cast<MINMAXINFO*>(lParam));
    return 0;
}

LRESULT OnNonClientRightButton(HWND, WPARAM, LPARAM) {
    char chosen[100];
    // The buffer is read only after a successful pick; a cancelled list leaves it unused.
    if (PickListedHost(chosen)) LaunchInstance(chosen);
    return 0;
}

// A scrolled-back view returns to the live screen before the key is sent. A key that yields a
// character also arrives at OnChar once the message loop has translated it.
LRESULT OnKeyDown(HWND hwnd, WPARAM wParam, LPARAM) {
    ReturnToLiveView(hwnd);
    return LRESULT(SendKeySequence(WORD(wParam)));
}

LRESULT OnChar(HWND hwnd, WPARAM wParam, LPARAM) {
    ReturnToLiveView(hwnd);
    return LRESULT(SendTypedChar(int(wParam)));
}

LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM) {
    const int command = LOWORD(wParam);
    if (command >= CmdConnectToFirst && command <= CmdConnectToLast) {
        // Remembered hosts count from 1: CmdConnectToFirst itself gives 1, the next id 2.
        LaunchRememberedHost(command - (CmdConnectToFirst - 1));
        return 0;
    }
    for (const CommandEntry& entry : commands)
        if (entry.command == command) {
            entry.run(hwnd);
            break;
        }
    return 0;
}

LRESULT OnTimer(HWND, WPARAM, LPARAM) {
    // The count moves only while a splash exists. A countdown of 3 would close it on the third
    // tick.
    if (mainWindowState.splashWindow && --mainWindowState.splashCountdown == 0) {
        // The window goes first, since destroying it still sends messages to the procedure freed
        // next.
        DestroyWindow(mainWindowState.splashWindow);
        FreeProcInstance(mainWindowState.splashProc);
        mainWindowState.splashWindow = nullptr;
        mainWindowState.splashProc = nullptr;
    }
    return 0;
}

LRESULT OnVScroll(HWND hwnd, WPARAM wParam, LPARAM) {
    ScrollView(hwnd, wParam);
    return 0;
}

LRESULT OnMouseMove(HWND hwnd, WPARAM, LPARAM lParam) {
    // The macros keep the sign: a pointer one pixel left of the client area gives -1, where LOWORD
    // would give 65535.
    SelectionPointerMove(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

LRESULT OnLeftButtonDown(HWND hwnd, WPARAM, LPARAM lParam) {
    SelectionButtonDown(hwnd, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    return 0;
}

LRESULT OnLeftButtonUp(HWND, WPARAM, LPARAM) {
    SelectionButtonUp();
    return 0;
}

LRESULT OnMiddleButtonDown(HWND hwnd, WPARAM, LPARAM) {
    PastePrimarySelection(hwnd);
    return 0;
}

// Builds the menu anew at each click, so the host list is current. The choice comes back as
// WM_COMMAND and runs through OnCommand.
LRESULT OnRightButtonDown(HWND hwnd, WPARAM, LPARAM lParam) {
    HMENU loaded = LoadMenu(app.appInstance, "popmenu");
    HMENU shown = GetSubMenu(loaded, 0);
    HMENU hosts = CreatePopupMenu();
    BuildHostsMenu(hosts);
    InsertMenu(shown, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<uintptr_t>(hosts), "Connect to");
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // TrackPopupMenu expects screen coordinates, while the message carries client ones.
    ClientToScreen(hwnd, &at);
    TrackPopupMenu(shown, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
    // Destroys the submenus as well, including hosts, which belongs to this menu since InsertMenu.
    DestroyMenu(loaded);
    return 0;
}

LRESULT OnSocketNotification(HWND, WPARAM, LPARAM lParam) {
    HandleSocketEvent(LOWORD(uintptr_t(lParam)));
    return 0;
}

struct MessageEntry {
    UINT message;
    LRESULT (*handle)(HWND, WPARAM, LPARAM);
};
constexpr MessageEntry messages[] = {
    {WM_CREATE, OnCreate},
    {WM_DESTROY, OnDestroy},
    {WM_ACTIVATE, OnActivate},
    {WM_PAINT, OnPaint},
    {WM_CLOSE, OnClose},
    {WM_GETMINMAXINFO, OnGetMinMaxInfo},
    {WM_NCRBUTTONDOWN, OnNonClientRightButton},
    {WM_KEYDOWN, OnKeyDown},
    {WM_CHAR, OnChar},
    {WM_COMMAND, OnCommand},
    {WM_TIMER, OnTimer},
    {WM_VSCROLL, OnVScroll},
    {WM_MOUSEMOVE, OnMouseMove},
    {WM_LBUTTONDOWN, OnLeftButtonDown},
    {WM_LBUTTONUP, OnLeftButtonUp},
    {WM_MBUTTONDOWN, OnMiddleButtonDown},
    {WM_RBUTTONDOWN, OnRightButtonDown},
    {SocketNotification, OnSocketNotification},
};

}  // namespace

// DialogBox returns only when the dialog has ended, so the instance can be freed right after it.
// The result is the value given to EndDialog, or -1 if the dialog could not be created.
int RunModalDialog(HWND owner, const char* name, DLGPROC proc) {
    DLGPROC instance = MakeProcInstance(proc, app.appInstance);
    int result = DialogBox(app.appInstance, name, owner, instance);
    FreeProcInstance(instance);
    return result;
}

LRESULT MAINWINDOWPROC(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    for (const MessageEntry& entry : messages)
        if (entry.message == message) return entry.handle(hwnd, wParam, lParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}
