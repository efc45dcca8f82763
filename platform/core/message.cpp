// The posted-message queue and the loop: GetMessage and PeekMessage take posted
// messages first, then WM_QUIT, then WM_PAINT for a window with a non-empty
// update region, then WM_TIMER for a due timer, and otherwise wait in one
// iteration of the GLib main context. Also the keyboard and mouse input that a
// backend reports, GetKeyState and DefWindowProc. Taking a message, or
// waiting, ends the turn before: the profile writes it made are saved then.
#include <glib.h>

#include <algorithm>
#include <cstring>
#include <deque>

#include "platform/core/backend.h"
#include "platform/core/profile.h"
#include "platform/core/window_internal.h"
#include "platform/gdi.h"

namespace {

struct QueuedMessage {
    MSG msg;
    bool input = false;  // keyboard or mouse: carries the modifier state at the time of the event
    bool fromUser = false;  // input, or a menu item the user chose: what is sent while it is handled awaits an echo
    bool toFocus = false;  // a key: goes to the window that has the focus when it is taken
    unsigned modifiers = 0;
};

struct MessageQueue {
    std::deque<QueuedMessage> posted;
    bool quit = false;
    int quitCode = 0;
    unsigned modifiers = 0;     // modifier state of the input message being handled
    int64_t clockOffset = 0;    // moved forward by the test clock
    bool userTurn = false;      // the message taken last came from the user
};
MessageQueue queue;

// After the program sends bytes while it handles what the user typed or chose
// (a key, a paste), the host's echo is what the user waits to see: what the
// reads bring in the window after that send is presented at once, not at the
// next display frame. The echo may come behind output already on its way, so
// the whole window counts, not only the first read.
constexpr uint64_t EchoWindow = 50;  // ms after the send: a host's echo over a slow link still counts

struct EchoWatch {
    bool awaiting = false;  // a send of the user's turn, less than EchoWindow ago when last looked at
    bool received = false;  // and a read has brought bytes since
    uint64_t sentAt = 0;    // core::Now() of that send
};
EchoWatch echo;

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool ForWindow(HWND filter, HWND hwnd) { return !filter || core::IsDescendant(filter, hwnd); }

void Enqueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, bool input, unsigned modifiers, bool front,
             bool fromUser = false) {
    QueuedMessage entry;
    entry.msg = {hwnd, message, wParam, lParam, DWORD(core::Now()), windowManager.cursor};
    entry.input = input;
    entry.fromUser = input || fromUser;
    entry.modifiers = modifiers;
    if (front)
        queue.posted.push_front(entry);
    else
        queue.posted.push_back(entry);
}

// A key goes to the focus window, else the active window, as they are when it
// is taken from the queue: the release of a key that closed a dialog reaches
// the window that has the focus after it. Null when no window takes it.
HWND KeyTarget() {
    const HWND target = core::Live(windowManager.focus) ? windowManager.focus : core::Live(windowManager.active);
    return target && core::AcceptsInput(target) ? target : nullptr;
}

// The next message for the filter, without waiting.
bool TakeNext(MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
    for (auto it = queue.posted.begin(); it != queue.posted.end();) {
        if (it->toFocus) it->msg.hwnd = KeyTarget();
        const bool gone = it->toFocus ? !it->msg.hwnd : it->msg.hwnd && !core::Live(it->msg.hwnd);
        if (gone) {  // its window is gone, or no window takes the key: dropped
            it = queue.posted.erase(it);
            continue;
        }
        if (ForWindow(filter, it->msg.hwnd) && InRange(it->msg.message, filterMin, filterMax)) {
            *msg = it->msg;
            if (remove) {
                if (it->input) queue.modifiers = it->modifiers;
                queue.userTurn = it->fromUser;
                queue.posted.erase(it);
            }
            return true;
        }
        ++it;
    }
    if (remove) queue.userTurn = false;
    if (queue.quit) {
        *msg = {nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, DWORD(core::Now()), windowManager.cursor};
        if (remove) queue.quit = false;
        return true;
    }
    if (InRange(WM_PAINT, filterMin, filterMax))
        if (HWND hwnd = core::WindowToPaint(filter)) {
            *msg = {hwnd, WM_PAINT, 0, 0, DWORD(core::Now()), windowManager.cursor};
            return true;
        }
    return InRange(WM_TIMER, filterMin, filterMax) && core::TakeDueTimer(filter, msg, remove);
}

gboolean WakeUp(gpointer) { return G_SOURCE_REMOVE; }

// One iteration of the main context; a blocking one ends at the next timer's deadline.
void Wait(bool block) {
    GSource* timeout = nullptr;
    uint64_t due = 0;
    if (block && core::NextTimerDue(&due)) {
        const uint64_t now = core::Now();
        timeout = g_timeout_source_new(guint(due > now ? due - now : 0));
        g_source_set_callback(timeout, WakeUp, nullptr, nullptr);
        g_source_attach(timeout, nullptr);
    }
    g_main_context_iteration(nullptr, block ? TRUE : FALSE);
    if (timeout) {
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
    core::FlushProfileWrites();  // a backend's event (a native button's click) was a turn of its own
}

// The long parameter of a key message: a repeat count of 1, the character in
// bits 16 to 23 (read back by TranslateMessage), the context code (Alt held) in
// bit 29; a release has the previous-state and transition bits 30 and 31.
LPARAM KeyParam(BYTE character, bool alt, bool down) {
    DWORD value = 1 | (DWORD(character) << 16);
    if (alt) value |= DWORD(1) << 29;
    if (!down) value |= (DWORD(1) << 30) | (DWORD(1) << 31);
    return LPARAM(value);
}

// The modifier that a modifier key is; 0 for the other keys.
unsigned ModifierOf(WORD virtualKey) {
    switch (virtualKey) {
        case VK_SHIFT: return ModShift;
        case VK_CONTROL: return ModControl;
        case VK_MENU: return ModAlt;
        default: return 0;
    }
}

// Alt with another key is a system key, and so is F10; with Ctrl held as well
// the key is an ordinary one (Ctrl+Alt types characters on some layouts). A
// release is a system key when Alt was held until then, Alt's own release too.
UINT KeyMessage(WORD virtualKey, unsigned modifiers, bool down) {
    const bool control = modifiers & ModControl;
    if (down) {
        const bool sys = ((modifiers & ModAlt) && !control) || virtualKey == VK_F10;
        return sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
    }
    const bool altUntilNow = (modifiers & ModAlt) || virtualKey == VK_MENU;
    const bool sys = (altUntilNow && (!control || virtualKey == VK_MENU || virtualKey == VK_CONTROL)) ||
                     virtualKey == VK_F10;
    return sys ? WM_SYSKEYUP : WM_KEYUP;
}

bool IsMenuKey(WPARAM key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

}  // namespace

// ---- Clock and modifiers ----

uint64_t core::Now() { return uint64_t(g_get_monotonic_time() / 1000 + queue.clockOffset); }

void core::AdvanceClock(uint64_t milliseconds) { queue.clockOffset += int64_t(milliseconds); }

bool core::ModifierDown(unsigned modifier) { return queue.modifiers & modifier; }

short GetKeyState(int virtualKey) {
    unsigned modifier = 0;
    switch (virtualKey) {
        case VK_SHIFT: modifier = ModShift; break;
        case VK_CONTROL: modifier = ModControl; break;
        case VK_MENU: modifier = ModAlt; break;
        default: return 0;
    }
    return core::ModifierDown(modifier) ? short(0x8000) : short(0);
}

void core::ResetMessages() {
    queue = {};
    echo = {};
}

bool core::PollQuit(int* exitCode) {
    if (exitCode) *exitCode = queue.quitCode;
    return queue.quit;
}

bool core::TakeQuit(int* exitCode) {
    const bool pending = PollQuit(exitCode);
    queue.quit = false;
    return pending;
}

bool core::RunModalLoop(const bool& done) {
    MSG msg;
    while (!done) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(int(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
}

// ---- The echo of what the user sent ----

void core::NoteSent() {
    if (!queue.userTurn) return;
    echo = {true, false, Now()};
}

// No clock here: this runs for every read of a flood.
void core::NoteReceived() {
    if (echo.awaiting) echo.received = true;
}

// Reads the clock only once an echo is awaited and bytes have come since, so a
// paint in a flood nobody types into costs two compares here.
bool core::EchoOnScreen() {
    if (!echo.awaiting || !echo.received) return false;
    if (Now() - echo.sentAt <= EchoWindow) return true;
    echo = {};
    return false;
}

void core::WakeModalLoop() { PostMessage(nullptr, WM_NULL, 0, 0); }

void core::WaitForMessage() {
    MSG msg;
    if (!TakeNext(&msg, nullptr, 0, 0, false)) Wait(true);
}

// ---- Posting, sending, the loop ----

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hwnd && !core::Live(hwnd)) return FALSE;
    Enqueue(hwnd, message, wParam, lParam, false, 0, false);
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    queue.quit = true;
    queue.quitCode = exitCode;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = core::Live(hwnd);
    if (!w || !w->proc) return 0;
    if (w->kind == ControlKind::None) core::TraceMessage(hwnd, message, wParam, lParam);  // the program's own procedures
    return w->proc(hwnd, message, wParam, lParam);
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) return FALSE;
    core::EnsureBackend();
    core::FlushProfileWrites();  // the handling of the message before has ended
    while (!TakeNext(msg, hwnd, filterMin, filterMax, true)) Wait(true);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlag) {
    if (!msg) return FALSE;
    core::EnsureBackend();
    core::FlushProfileWrites();
    const bool remove = removeFlag & PM_REMOVE;
    if (TakeNext(msg, hwnd, filterMin, filterMax, remove)) return TRUE;
    Wait(false);
    return TakeNext(msg, hwnd, filterMin, filterMax, remove) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    const BYTE character = BYTE(uintptr_t(msg->lParam) >> 16);
    // The character comes next, before anything queued behind the key.
    if (character && core::Live(msg->hwnd))
        Enqueue(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR, character, msg->lParam, true,
                queue.modifiers, true);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, UINT(msg->wParam), msg->time);
        return 0;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return 0;
    switch (message) {
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(hwnd, &paint);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = w->windowClass ? w->windowClass->background : nullptr;
            if (!brush || !wParam) return 0;
            const RECT client{0, 0, w->clientWidth, w->clientHeight};
            FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
            return 1;
        }
        case WM_SETTEXT:
            w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            backend::WindowTextChanged(hwnd);
            return TRUE;
        case WM_GETTEXT: {
            auto* buffer = reinterpret_cast<char*>(lParam);
            if (!buffer || wParam == 0) return 0;
            const size_t count = std::min(w->text.size(), size_t(wParam) - 1);
            std::memcpy(buffer, w->text.data(), count);
            buffer[count] = '\0';
            return LRESULT(count);
        }
        case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
        case WM_SETFONT:
            w->font = reinterpret_cast<HFONT>(wParam);
            if (w->kind != ControlKind::None) backend::ControlChanged(hwnd);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(w->font);
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) SetFocus(hwnd);
            return 0;
        case WM_SYSKEYDOWN: {
            const HWND top = core::TopLevelOf(hwnd);
            const bool alt = uintptr_t(lParam) & (uintptr_t(1) << 29);
            if (alt && wParam == VK_F4) {
                PostMessage(top, WM_CLOSE, 0, 0);
            } else if (GetMenu(top) && (wParam == VK_F10 || (alt && IsMenuKey(wParam) &&
                                                             core::MenuHasMnemonic(GetMenu(top), BYTE(wParam))))) {
                // The menu takes the keyboard from here on: the trace's last word on these keys.
                core::TraceResult(core::TraceName(top) + " menu bar opened " + core::TraceKeyName(wParam));
                backend::OpenMenuBar(top, wParam == VK_F10 ? 0 : BYTE(wParam));
            }
            return 0;
        }
        default: return 0;
    }
}

// ---- Input from the backend ----

BYTE core::KeyCharacter(WORD virtualKey, unsigned modifiers) {
    const bool shift = modifiers & ModShift, control = modifiers & ModControl;
    if (control && (modifiers & ModAlt)) return 0;  // a US layout types nothing with Ctrl+Alt
    switch (virtualKey) {
        case VK_RETURN: return 13;
        case VK_BACK: return 8;
        case VK_TAB: return 9;
        case VK_ESCAPE: return 27;
        default: break;
    }
    if (virtualKey >= 'A' && virtualKey <= 'Z') {
        if (control) return BYTE(virtualKey - 'A' + 1);
        return BYTE(shift ? virtualKey : virtualKey + ('a' - 'A'));
    }
    if (control) return 0;
    if (virtualKey == VK_SPACE) return ' ';
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) return BYTE('0' + (virtualKey - VK_NUMPAD0));
    if (virtualKey >= VK_MULTIPLY && virtualKey <= VK_DIVIDE) return BYTE("*+,-./"[virtualKey - VK_MULTIPLY]);
    if (virtualKey >= '0' && virtualKey <= '9') return BYTE(shift ? ")!@#$%^&*("[virtualKey - '0'] : virtualKey);
    // The punctuation keys of a US layout: unshifted and shifted.
    struct Punctuation {
        WORD key;
        char plain, shifted;
    };
    static constexpr Punctuation punctuation[] = {
        {0xBA, ';', ':'}, {0xBB, '=', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '_'}, {0xBE, '.', '>'}, {0xBF, '/', '?'},
        {0xC0, '`', '~'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'}, {0xDD, ']', '}'}, {0xDE, '\'', '"'},
    };
    for (const Punctuation& p : punctuation)
        if (p.key == virtualKey) return BYTE(shift ? p.shifted : p.plain);
    return 0;
}

void core::InputKey(WORD virtualKey, BYTE character, unsigned modifiers, bool down) {
    EnsureBackend();
    // A modifier key is held from its own press on and up from its own release,
    // whatever the backend's state said (GDK gives the state before the event).
    if (const unsigned own = ModifierOf(virtualKey)) modifiers = down ? modifiers | own : modifiers & ~own;
    const LPARAM lParam = KeyParam(down ? character : 0, modifiers & ModAlt, down);
    Enqueue(nullptr, KeyMessage(virtualKey, modifiers, down), virtualKey, lParam, true, modifiers, false);
    queue.posted.back().toFocus = true;
}

void core::InputCharacter(BYTE character, unsigned modifiers) {
    EnsureBackend();
    Enqueue(nullptr, WM_CHAR, character, KeyParam(character, false, true), true, modifiers, false);
    queue.posted.back().toFocus = true;
}

void core::InputMouse(HWND hwnd, UINT message, int x, int y, unsigned modifiers) {
    EnsureBackend();
    if (!Live(hwnd)) return;
    POINT point{x, y};
    ClientToScreen(hwnd, &point);
    windowManager.cursor = point;
    HWND target = hwnd;
    if (HWND capture = Live(windowManager.capture)) {
        target = capture;
    } else {
        // Without a capture the pointer's window hears it: a drag that leaves the
        // client area is not followed there, and a release outside it is not seen
        // (the desktop's implicit grab would deliver them to the window anyway).
        RECT client;
        GetClientRect(hwnd, &client);
        if (x < client.left || y < client.top || x >= client.right || y >= client.bottom) return;
    }
    // The buttons held as the backend saw them (a release that a menu took is not
    // missed), with the event's own button pressed or released.
    bool press = false;
    WPARAM keys = 0;
    for (const MouseButton& b : mouseButtons) {
        press = press || message == b.down;
        if (message == b.down || ((modifiers & b.held) && message != b.up)) keys |= b.key;
    }
    if (press && TopLevelOf(target) != windowManager.active) UserActivate(target);
    if (!AcceptsInput(target)) return;
    if (modifiers & ModShift) keys |= MK_SHIFT;
    if (modifiers & ModControl) keys |= MK_CONTROL;
    ScreenToClient(target, &point);
    Enqueue(target, message, keys, MAKELPARAM(point.x, point.y), true, modifiers, false);
}

void core::InputNonClientRightButton(HWND hwnd, int screenX, int screenY) {
    EnsureBackend();
    const HWND top = TopLevelOf(hwnd);
    if (!top) return;
    windowManager.cursor = {screenX, screenY};
    if (top != windowManager.active) UserActivate(top);
    if (!AcceptsInput(top)) return;
    Enqueue(top, WM_NCRBUTTONDOWN, HTCAPTION, MAKELPARAM(screenX, screenY), true, queue.modifiers, false);
}

void core::UserScroll(HWND hwnd, WORD code, int position) {
    if (AcceptsInput(hwnd)) SendMessage(hwnd, WM_VSCROLL, MAKEWPARAM(code, position), 0);
}

void core::UserMenuCommand(HWND hwnd, UINT command) {
    const HWND top = TopLevelOf(hwnd);
    if (AcceptsInput(top)) PostUserCommand(top, command);
}

void core::PostUserCommand(HWND hwnd, UINT command) {
    Enqueue(hwnd, WM_COMMAND, MAKEWPARAM(int(command), 0), 0, false, 0, false, true);
}
