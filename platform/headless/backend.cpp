// The headless backend: no display. Metrics are fixed, modal boxes and menus
// are answered by the test's handlers, and what a display would show is
// recorded for the test to read (platform/headless.h).
#include <glib.h>

#include <map>
#include <utility>

#include "platform/core/backend.h"
#include "platform/core/profile.h"
#include "platform/core/surface.h"
#include "platform/core/window_internal.h"
#include "platform/headless.h"
#include "platform/headless_choosers.h"
#include "platform/headless_net.h"

namespace {

// Shared by both halves of the backend: the calls from the core write it, the test API reads it
// and installs the handlers. Reset assigns a fresh value, so a field added here needs a default
// that means nothing has happened yet.
struct HeadlessState {
    std::function<int(const headless::MessageBoxRecord&)> messageBoxHandler;
    std::vector<headless::MessageBoxRecord> messageBoxes;
    std::function<void(const char*, HWND)> dialogHandler;
    std::function<void(HWND)> dialogIdleHandler;
    std::function<UINT(HMENU, POINT)> popupMenuHandler;
    int popupMenus = 0;
    std::vector<headless::MenuBarOpen> menuBarOpens;
    int beeps = 0;
    std::vector<headless::HelpRequest> helpRequests;
    headless::HeldText clipboard;
    headless::HeldText primary;  // the primary selection
    std::vector<std::string> trace;
    std::map<HWND, int> promptPresents;  // backend::SurfaceAwaited calls of each window
    unsigned buttons = 0;  // ModLeftButton, ModMiddleButton, ModRightButton: held since a Mouse press
    // These are borrowed pointers. A request leaves the list when it is answered or cancelled, and
    // is not used through it afterwards.
    std::vector<MessageBoxRequest*> openBoxes;  // waiting for their answers, innermost last
    // Zero means no idle is queued. At most one is queued at a time, however many boxes are open.
    guint boxAnswer = 0;                        // the idle that answers the innermost
};
// MessageBoxes(), MenuBarOpens() and HelpRequests() return references into this object, so a Reset
// empties the lists a test still refers to.
HeadlessState state;

struct MetricEntry {
    int index;
    int value;
};
constexpr MetricEntry metrics[] = {
    {SM_CXSCREEN, 1280}, {SM_CYSCREEN, 1024}, {SM_CXMAXIMIZED, 1280}, {SM_CYMAXIMIZED, 1024}, {SM_CXVSCROLL, 17},
    {SM_CYCAPTION, 20},
    {SM_CXFRAME, 4},     {SM_CYFRAME, 4},     {SM_CYMENU, 20},
};
constexpr SIZE BaseUnits{8, 16};

// InputKey and InputMouse get the test's modifier bits without translation, so the two sets of
// constants must keep equal values.
static_assert(headless::Shift == ModShift && headless::Control == ModControl && headless::Alt == ModAlt,
              "the test API passes modifiers to the core unchanged");

}  // namespace

// ---- The backend interface ----

void backend::Init() {}

int backend::SystemMetric(int index) {
    for (const MetricEntry& entry : metrics)
        if (entry.index == index) return entry.value;
    // An index missing from the table reads as 0, so a metric the program starts to depend on
    // needs an entry above.
    return 0;
}

SIZE backend::DialogBaseUnits() { return BaseUnits; }
void backend::WindowCreated(HWND) {}
void backend::WindowDestroyed(HWND) {}
void backend::WindowShown(HWND, bool) {}
void backend::WindowMoved(HWND) {}
void backend::WindowTextChanged(HWND) {}
void backend::WindowEnabled(HWND, bool) {}
void backend::WindowActivated(HWND) {}
void backend::FocusChanged(HWND) {}
void backend::MenuChanged(HWND) {}
void backend::ScrollBarChanged(HWND) {}
void backend::CaretChanged() {}
void backend::SurfaceChanged(HWND) {}
// The first call for a window creates its count at zero. WindowDestroyed leaves the entry alone,
// so the count can still be read after the window is gone, until Reset.
void backend::SurfaceAwaited(HWND hwnd) { ++state.promptPresents[hwnd]; }
void backend::ControlChanged(HWND) {}
void backend::SetCursorPosition(int, int) {}
void backend::CaptureChanged(HWND) {}

void backend::DialogCreated(HWND dialog, const char* templateName) {
    if (state.dialogHandler) {
        auto handler = state.dialogHandler;  // the handler may replace itself
        handler(templateName, dialog);
    }
}

void backend::ModalLoopIdle(HWND dialog) {
    if (state.dialogIdleHandler) {
        // Copied as in DialogCreated: a SetDialogIdleHandler call from inside the handler would
        // otherwise destroy the function that is running.
        auto handler = state.dialogIdleHandler;
        handler(dialog);
    }
}

namespace {

// A box is answered as a user would answer it: once its loop waits, after what
// was already queued has been handled (the innermost box first); a box whose
// loop ends before (a WM_QUIT) goes unanswered.
gboolean AnswerMessageBox(gpointer) {
    // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first. With the old id
    // still here, a box opened by the handler would queue no idle and wait without an answer.
    state.boxAnswer = 0;
    if (state.openBoxes.empty()) return G_SOURCE_REMOVE;
    MessageBoxRequest* request = state.openBoxes.back();
    // Taken off the list before the handler runs, so a box the handler opens is answered in its
    // turn and this one is not answered twice.
    state.openBoxes.pop_back();
    // Each idle answers one box. With A open and B opened over it, this call answers B and queues
    // a new idle for A.
    if (!state.openBoxes.empty()) state.boxAnswer = g_idle_add(AnswerMessageBox, nullptr);
    auto handler = state.messageBoxHandler;
    const headless::MessageBoxRecord record{request->owner, request->text, request->caption, request->style};
    // The handler works on its own record, and the request is not touched again after this call.
    core::EndMessageBox(request, handler ? handler(record) : IDOK);
    return G_SOURCE_REMOVE;
}

}  // namespace

// Returns without an answer, which comes later from AnswerMessageBox. The box is recorded as it
// opens, so one that is cancelled still counts among MessageBoxes().
void backend::ShowMessageBox(MessageBoxRequest* request) {
    state.messageBoxes.push_back({request->owner, request->text, request->caption, request->style});
    state.openBoxes.push_back(request);
    if (!state.boxAnswer) state.boxAnswer = g_idle_add(AnswerMessageBox, nullptr);
}

// Drops the pointer so that the queued idle cannot reach a cancelled request. The idle itself
// stays while other boxes wait, because it serves whichever is innermost when it runs.
void backend::CancelMessageBox(MessageBoxRequest* request) {
    std::erase(state.openBoxes, request);
    if (state.openBoxes.empty()) g_clear_handle_id(&state.boxAnswer, g_source_remove);
}

// Unlike a message box, a menu is answered before this call returns: the handler chooses and
// EndPopupMenu follows at once. That leaves CancelPopupMenu nothing to do.
void backend::ShowPopupMenu(PopupMenuRequest* request) {
    ++state.popupMenus;
    auto handler = state.popupMenuHandler;
    const UINT command = handler ? handler(request->menu, request->at) : 0;
    state.buttons = 0;  // the menu took the release of the button that opened it
    core::EndPopupMenu(request, command);
}

void backend::CancelPopupMenu(PopupMenuRequest*) {}

void backend::OpenMenuBar(HWND hwnd, BYTE mnemonic) { state.menuBarOpens.push_back({hwnd, mnemonic}); }

namespace {

// The length decides, not a terminator: "abc" with length 2 holds "ab". A null text is held as an
// empty one, and hasText still becomes true.
void Hold(headless::HeldText& held, const char* text, size_t length) {
    held.text.assign(text ? text : "", text ? length : 0);
    held.hasText = true;
}

// With nothing held, the caller's string is left as it was. A held empty text is still given and
// returns true.
bool Give(const headless::HeldText& held, std::string* text) {
    if (!held.hasText) return false;
    *text = held.text;
    return true;
}

}  // namespace

void backend::SetClipboardText(const char* text, size_t length) { Hold(state.clipboard, text, length); }
bool backend::GetClipboardText(std::string* text) { return Give(state.clipboard, text); }
void backend::SetPrimaryText(const char* text, size_t length) { Hold(state.primary, text, length); }
bool backend::GetPrimaryText(std::string* text) { return Give(state.primary, text); }

void backend::Beep(UINT) { ++state.beeps; }

void backend::OpenHelp(HWND hwnd, const char* file, UINT command, uintptr_t data) {
    state.helpRequests.push_back({hwnd, file ? file : "", command, data});
}

// ---- The test API ----

namespace headless {

void Reset() {
    // The core may still hold the pointer to state.trace from StartMessageTrace, so collecting
    // stops before anything is torn down.
    core::CollectTrace(nullptr);
    // Must come before the state is replaced: that would zero the id while the idle stayed queued
    // in the main context.
    g_clear_handle_id(&state.boxAnswer, g_source_remove);
    core::FreeAllWindows();
    core::ResetMenus();
    core::ResetAccelerators();
    core::ResetTimers();
    core::ResetMessages();
    core::ResetCaret();
    core::ResetClipboard();
    core::ResetProfileStore();
    // Comes after the core's resets, so whatever they report through the backend calls above is
    // wiped as well.
    state = {};
    ResetChoosers();
    ResetNet();
}

int Pump(HWND acceleratorWindow, HACCEL accelerators) {
    constexpr int Limit = 1000000;  // a window that never validates its update region would paint forever
    int count = 0;
    MSG msg;
    while (count < Limit && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // PeekMessage has already removed the WM_QUIT, so it is posted again with its exit
            // code for QuitPending or the next loop to find.
            PostQuitMessage(int(msg.wParam));
            break;
        }
        // Counted before the accelerator check, so a keystroke that TranslateAccelerator consumes
        // counts too; a WM_QUIT does not.
        ++count;
        if (accelerators && TranslateAccelerator(acceleratorWindow, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return count;
}

// The condition is tested after a pump and before the clock, so even a timeout of 0 gives one full
// round. A pending WM_QUIT does not end the wait.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs, HWND acceleratorWindow, HACCEL accelerators) {
    // The monotonic clock counts microseconds: 5000 ms becomes 5,000,000. Widening before the
    // multiplication keeps timeouts above about 2,147,483 ms from overflowing an int.
    const gint64 end = g_get_monotonic_time() + gint64(timeoutMs) * 1000;
    for (;;) {
        Pump(acceleratorWindow, accelerators);
        if (done()) return true;
        if (g_get_monotonic_time() >= end) return false;
        // Wait for a source of the main context (a socket, a helper thread), at most 10 ms.
        GSource* tick = g_timeout_source_new(10);
        // The callback has no work to do; the source exists only to end the blocking iteration
        // below.
        g_source_set_callback(tick, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        g_main_context_iteration(nullptr, TRUE);
        // Another source may have ended the iteration first. Without this, unfired ticks would
        // pile up in the context round after round.
        g_source_destroy(tick);
        g_source_unref(tick);
    }
}

bool QuitPending(int* exitCode) { return core::PollQuit(exitCode); }

int ProfileReplacements() { return core::ProfileReplacementCount(); }

void AdvanceClock(unsigned milliseconds) { core::AdvanceClock(milliseconds); }

// An empty function brings back the default answer, IDOK.
void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
    state.messageBoxHandler = std::move(handler);
}
const std::vector<MessageBoxRecord>& MessageBoxes() { return state.messageBoxes; }

void SetDialogHandler(std::function<void(const char*, HWND)> handler) { state.dialogHandler = std::move(handler); }
void SetDialogIdleHandler(std::function<void(HWND)> handler) { state.dialogIdleHandler = std::move(handler); }

// As in the three functions below, TRUE says only that the control exists, not that the action
// changed anything.
BOOL ClickButton(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    core::UserClickedButton(control);
    return TRUE;
}

BOOL EditControlText(HWND dialog, int id, const char* text) {
    const HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    core::UserEditedText(control, text);
    return TRUE;
}

BOOL SelectItem(HWND dialog, int id, int index) {
    const HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    core::UserSelectedItem(control, index);
    return TRUE;
}

BOOL DoubleClickItem(HWND dialog, int id, int index) {
    const HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    core::UserDoubleClickedItem(control, index);
    return TRUE;
}

void SetPopupMenuHandler(std::function<UINT(HMENU, POINT)> handler) { state.popupMenuHandler = std::move(handler); }
int PopupMenuCount() { return state.popupMenus; }
void ChooseMenuCommand(HWND hwnd, UINT command) { core::UserMenuCommand(hwnd, command); }
const std::vector<MenuBarOpen>& MenuBarOpens() { return state.menuBarOpens; }

// The character travels with the press alone; the release carries 0.
void PressKeyProducing(WORD virtualKey, unsigned modifiers, BYTE character) {
    core::InputKey(virtualKey, character, modifiers, true);
    core::InputKey(virtualKey, 0, modifiers, false);
}

void KeyDown(WORD virtualKey, unsigned modifiers) {
    core::InputKey(virtualKey, core::KeyCharacter(virtualKey, modifiers), modifiers, true);
}

void KeyUp(WORD virtualKey, unsigned modifiers) { core::InputKey(virtualKey, 0, modifiers, false); }

void KeyDownProducing(WORD virtualKey, unsigned modifiers, BYTE character) {
    core::InputKey(virtualKey, character, modifiers, true);
}

void PressKey(WORD virtualKey, unsigned modifiers) {
    PressKeyProducing(virtualKey, modifiers, core::KeyCharacter(virtualKey, modifiers));
}

void CommitText(const char* text) {
    // The cast matters where char is signed: byte 0xE9 would otherwise be a negative value. A null
    // text sends nothing.
    for (const char* p = text; p && *p; ++p) core::InputCharacter(BYTE(*p), 0);
}

void TypeText(const char* text) {
    // Tried in this order for each key, so a plain key wins over the same key with Shift or
    // Control. Alt is not tried.
    static constexpr unsigned modifierSets[] = {0, Shift, Control};
    // Presses a key in [first, last] that produces `character` on the core's layout.
    auto pressKeyIn = [](WORD first, WORD last, BYTE character) {
        // A WORD can pass 0xFF and end the loop; a BYTE would wrap to 0 and run forever.
        for (WORD key = first; key <= last; ++key)
            for (unsigned modifiers : modifierSets)
                if (core::KeyCharacter(key, modifiers) == character) {
                    PressKeyProducing(key, modifiers, character);
                    return true;
                }
        return false;
    };
    for (const char* p = text; p && *p; ++p) {
        const BYTE character = BYTE(*p);
        // Letters first, so that 1 to 26 are Ctrl+letter; then any key that types it.
        if (!pressKeyIn('A', 'Z', character) && !pressKeyIn(1, 0xFF, character)) PressKeyProducing(0, 0, character);
    }
}

// Tracks the buttons across calls. A left press is sent without the left button held, moves after
// it carry it, and the release still carries it before it is cleared.
void Mouse(HWND hwnd, UINT message, int x, int y, unsigned modifiers) {
    core::InputMouse(hwnd, message, x, y, modifiers | state.buttons);  // the buttons held before this one
    for (const MouseButton& b : mouseButtons) {
        if (message == b.down) state.buttons |= b.held;
        if (message == b.up) state.buttons &= ~b.held;
    }
}

void Click(HWND hwnd, int x, int y) {
    Mouse(hwnd, WM_LBUTTONDOWN, x, y);
    Mouse(hwnd, WM_LBUTTONUP, x, y);
}

void NonClientRightClick(HWND hwnd) {
    RECT frame;
    if (!GetWindowRect(hwnd, &frame)) return;
    // Aims inside the caption: 10 pixels from the left edge, and 4 + 2 = 6 down, past the frame of
    // 4. A window at (100, 50) gets the click at (110, 56) in screen coordinates.
    core::InputNonClientRightButton(hwnd, frame.left + 10, frame.top + GetSystemMetrics(SM_CYFRAME) + 2);
}

void Activate(HWND hwnd) { core::UserActivate(hwnd); }
void Deactivate() { core::UserDeactivate(); }
void Close(HWND hwnd) { core::UserClose(hwnd); }
void Maximize(HWND hwnd, bool maximize) { core::UserMaximize(hwnd, maximize); }
SIZE Resize(HWND hwnd, int width, int height) { return core::UserResize(hwnd, width, height); }
void Scroll(HWND hwnd, WORD code, int position) { core::UserScroll(hwnd, code, position); }

CaretState Caret() {
    CaretState result;
    result.owner = caret.owner;
    result.created = caret.owner != nullptr;
    // Needs an owner as well, so a visible flag without a caret does not read as a visible caret.
    result.visible = caret.owner && caret.visible;
    result.pos = caret.pos;
    result.size = {caret.width, caret.height};
    return result;
}

int BeepCount() { return state.beeps; }
int PromptPresents(HWND hwnd) {
    // Looked up with find, so that asking about a window adds no entry for it.
    const auto it = state.promptPresents.find(hwnd);
    return it == state.promptPresents.end() ? 0 : it->second;
}
const std::vector<HelpRequest>& HelpRequests() { return state.helpRequests; }
// Empty both for an empty text and for no text; ClipboardHasText tells them apart.
std::string ClipboardText() { return state.clipboard.text; }
bool ClipboardHasText() { return state.clipboard.hasText; }
void SetClipboardText(const std::string& text) { state.clipboard = {true, text}; }
HeldText PrimarySelection() { return state.primary; }
void SetPrimarySelection(const std::string& text) { state.primary = {true, text}; }

void StartMessageTrace() {
    state.trace.clear();
    // The core appends to this vector directly until Reset passes it null, so the vector must stay
    // at this address.
    core::CollectTrace(&state.trace);
}

// Leaves an empty vector in the same place, so collecting goes on without another
// StartMessageTrace.
std::vector<std::string> TakeMessageTrace() { return std::exchange(state.trace, {}); }

COLORREF ReadPixel(HWND hwnd, int x, int y) {
    const WindowObject* w = core::Live(hwnd);
    // Without a live window or a surface the result is 0, the same value as a black pixel.
    return w && w->surface ? ReadSurfacePixel(w->surface, x, y) : 0;
}

}  // namespace headless
