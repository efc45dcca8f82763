// Window classes and windows: creation and destruction, geometry with the
// frame, caption, menu bar and scroll bar, size limits, showing, activation,
// focus, enabling, mouse capture and the pointer position.
#include <strings.h>

#include <algorithm>

#include "platform/core/backend.h"
#include "platform/core/surface.h"
#include "platform/core/window_internal.h"

// Keeps the windows of the program as a tree of objects in one shared windowManager and turns each
// change into a state update, a call to the backend and messages to the window procedures. Calls
// of the program and actions of the user run through the same helpers: ApplyRect for geometry,
// ActivateWindow and SetFocus for activation and focus. A message handler may destroy, move or
// activate windows before it returns, so the code asks core::Live again after sending. Destroyed
// objects stay allocated until FreeAllWindows and are only marked, which keeps a local pointer
// readable across a SendMessage.
WindowManager windowManager;

namespace {

constexpr POINT DefaultPlace{40, 40};
constexpr SIZE DefaultSize{640, 480};
constexpr int MinTrackWidth = 100;

// Classes of the layer itself: the controls of dialog templates and dialogs.
std::span<const WindowClassRecord> SystemClasses() {
    // Built once and kept for the whole run, because each window holds a plain pointer to its
    // class record.
    static const WindowClassRecord classes[] = {
        {.name = kButtonClass, .proc = core::ButtonProc, .kind = ControlKind::Button},
        {.name = kEditClass, .proc = core::EditProc, .kind = ControlKind::Edit},
        {.name = kStaticClass, .proc = DefWindowProc, .kind = ControlKind::Static},
        {.name = kComboBoxClass, .proc = core::ComboBoxProc, .kind = ControlKind::ComboBox},
        {.name = kListBoxClass, .proc = core::ListBoxProc, .kind = ControlKind::ListBox},
        {.name = DialogClass, .proc = core::DialogWindowProc, .kind = ControlKind::Dialog},
    };
    return classes;
}

// The class the program registered under `name`, or the end of the list.
auto RegisteredClass(const char* name) {
    // Names are compared without regard to case, so "MyClass" and "MYCLASS" are one class.
    return std::ranges::find_if(windowManager.classes, [name](const std::unique_ptr<WindowClassRecord>& record) {
        return strcasecmp(record->name.c_str(), name) == 0;
    });
}

const WindowClassRecord* FindClass(const char* name) {
    if (!name) return nullptr;
    // The program's classes are searched before those of the layer, so a class it registers under
    // the name of a built-in control takes that control's place for windows created afterwards.
    if (auto it = RegisteredClass(name); it != windowManager.classes.end()) return it->get();
    for (const WindowClassRecord& record : SystemClasses())
        if (strcasecmp(record.name.c_str(), name) == 0) return &record;
    return nullptr;
}

// The parts of the outer rectangle that are not client area.
struct NonClient {
    // Thickness of one frame edge per axis, then the heights of caption and menu bar and the width
    // of the scroll bar. The frame counts twice in Width and Height but once in ClientTop.
    int frameX = 0, frameY = 0, caption = 0, menu = 0, scroll = 0;
    int Width() const { return 2 * frameX + scroll; }
    int Height() const { return 2 * frameY + caption + menu; }
    int ClientTop() const { return frameY + caption + menu; }  // from the outer top edge
};

NonClient NonClientOf(DWORD style, bool child, bool hasMenu) {
    // A child has no frame of its own here, so its client area is its whole rectangle.
    if (child) return {};
    // WS_CAPTION is made of two bits, so a plain non-zero test would take a mere border for a
    // caption. Without WS_POPUP a top-level window gets a caption in any case: style 0 has one,
    // WS_POPUP alone has none.
    const bool caption = (style & WS_CAPTION) == WS_CAPTION || !(style & WS_POPUP);
    NonClient nc;
    nc.frameX = core::Metric(SM_CXFRAME);
    nc.frameY = core::Metric(SM_CYFRAME);
    nc.caption = caption ? core::Metric(SM_CYCAPTION) : 0;
    nc.menu = hasMenu ? core::Metric(SM_CYMENU) : 0;
    // The scroll bar shares one pixel with the frame.
    nc.scroll = (style & WS_VSCROLL) ? core::Metric(SM_CXVSCROLL) - 1 : 0;
    return nc;
}

NonClient NonClientOf(const WindowObject* w) { return NonClientOf(w->style, core::IsChildWindow(w), w->menu); }

// Derives the client size from the outer rectangle, style and menu, so it must run after a change
// to one of them. A rectangle smaller than its frame gives 0, never a negative size.
void UpdateClientSize(WindowObject* w) {
    const NonClient nc = NonClientOf(w);
    w->clientWidth = std::max(0, w->rect.right - w->rect.left - nc.Width());
    w->clientHeight = std::max(0, w->rect.bottom - w->rect.top - nc.Height());
}

MINMAXINFO DefaultMinMax(const WindowObject* w) {
    const NonClient nc = NonClientOf(w);
    // The maximised window is larger than the area by its frame, which then lies outside it. With
    // a frame of 4 and an area 1024 wide, the window is 1032 wide at x = -4, and its client area
    // starts at 0.
    const POINT maxSize{core::Metric(SM_CXMAXIMIZED) + 2 * nc.frameX, core::Metric(SM_CYMAXIMIZED) + 2 * nc.frameY};
    MINMAXINFO info;
    info.ptMaxSize = maxSize;
    info.ptMaxPosition = {-nc.frameX, -nc.frameY};
    // The least height leaves frame and caption but no client area; a menu bar is not counted.
    info.ptMinTrackSize = {MinTrackWidth, 2 * nc.frameY + nc.caption};
    info.ptMaxTrackSize = maxSize;
    return info;
}

// WM_GETMINMAXINFO, filled with the defaults first.
MINMAXINFO QueryMinMax(HWND hwnd) {
    MINMAXINFO info = DefaultMinMax(hwnd);
    // The window procedure may change the limits in place, and it may also destroy the window, so
    // callers that go on using the handle check it again.
    SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return info;
}

SIZE ClampToTrack(HWND hwnd, int width, int height) {
    const MINMAXINFO info = QueryMinMax(hwnd);
    // The maximum is applied first and the minimum last, so the minimum wins if the program's
    // limits contradict each other. With the default limits a width of 50 becomes 100.
    width = std::max(std::min(width, info.ptMaxTrackSize.x), info.ptMinTrackSize.x);
    height = std::max(std::min(height, info.ptMaxTrackSize.y), info.ptMinTrackSize.y);
    return {width, height};
}

// Sets the outer rectangle; resizes the surface and sends WM_SIZE / WM_MOVE as
// they apply (WM_SIZE also when the window was maximised or restored in place).
void ApplyRect(HWND hwnd, RECT rect, bool repaint, WPARAM sizeType, bool stateChanged = false) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return;
    const RECT old = w->rect;
    // The old client size must be read before UpdateClientSize overwrites it; the comparison below
    // depends on it.
    const int oldWidth = w->clientWidth, oldHeight = w->clientHeight;
    w->rect = rect;
    UpdateClientSize(w);
    const bool moved = old.left != rect.left || old.top != rect.top;
    // A resize is judged by the client area, not the outer rectangle. SetMenu relies on this: it
    // passes the unchanged rectangle, and the new menu height alone leads to WM_SIZE.
    const bool resized = oldWidth != w->clientWidth || oldHeight != w->clientHeight || stateChanged;
    // The surface gets its new size before WM_SIZE goes out, so a handler that draws at once finds
    // the right dimensions.
    if (resized && w->surface) ResizeSurface(w->surface, w->clientWidth, w->clientHeight);
    if (resized || moved || old.right != rect.right || old.bottom != rect.bottom) backend::WindowMoved(hwnd);
    if (resized) SendMessage(hwnd, WM_SIZE, sizeType, MAKELPARAM(w->clientWidth, w->clientHeight));
    // The WM_SIZE handler may have destroyed the window. WM_MOVE carries the client origin, not
    // the outer corner: a window at (40,40) with a frame of 4 and a caption of 19 reports (44,63).
    if (moved && core::Live(hwnd)) {
        const NonClient nc = NonClientOf(w);
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(rect.left + nc.frameX, rect.top + nc.ClientTop()));
    }
    if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
}

void Maximize(HWND hwnd) {
    WindowObject* w = core::Live(hwnd);
    const MINMAXINFO info = QueryMinMax(hwnd);
    if (!core::Live(hwnd)) return;
    const bool wasZoomed = w->zoomed;
    // Only the first maximising saves the rectangle; a second one would otherwise store the
    // maximised rectangle as the one to restore.
    if (!w->zoomed) w->normalRect = w->rect;
    w->zoomed = true;
    const POINT at = info.ptMaxPosition, size = info.ptMaxSize;
    // Passing !wasZoomed as the state change sends WM_SIZE with SIZE_MAXIMIZED even if the client
    // size happens to stay the same.
    ApplyRect(hwnd, {at.x, at.y, at.x + size.x, at.y + size.y}, true, SIZE_MAXIMIZED, !wasZoomed);
}

void Restore(HWND hwnd) {
    WindowObject* w = core::Live(hwnd);
    if (!w->zoomed) return;
    // Cleared before ApplyRect sends its messages, so that a handler asking IsZoomed already gets
    // the new state. A window that is not maximised never gets this far and keeps its place.
    w->zoomed = false;
    ApplyRect(hwnd, w->normalRect, true, SIZE_RESTORED, true);
}

// The window that takes the activation when `leaving` is hidden or destroyed:
// its owner, else the one activated most recently.
HWND NextToActivate(HWND leaving) {
    auto usable = [leaving](HWND candidate) {
        const WindowObject* c = core::Live(candidate);
        return c && candidate != leaving && !core::IsChildWindow(c) && c->visible && c->enabled;
    };
    // The owner can only be read while the leaving window is still live, so callers ask before
    // MarkDestroyed.
    if (const WindowObject* w = core::Live(leaving); w && usable(w->owner)) return w->owner;
    const auto& order = windowManager.activationOrder;
    // The order list has the latest activation at its end, hence the walk from the back.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (usable(*it)) return *it;
    return nullptr;
}

void SendDestroyTree(HWND hwnd) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return;
    // Set before the message, so a DestroyWindow call from the WM_DESTROY handler for this same
    // window returns FALSE instead of starting again.
    w->destroying = true;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // A copy, because handlers may change the child list during the walk. Parents hear WM_DESTROY
    // before their children.
    const std::vector<HWND> children = w->children;
    for (HWND child : children) SendDestroyTree(child);
}

// Second pass of the destruction, children first: releases what the window holds and clears each
// shared reference to it. The object itself stays in windowManager.windows with destroyed set, so
// old handles are recognised as dead.
void MarkDestroyed(HWND hwnd) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return;
    const std::vector<HWND> children = w->children;
    for (HWND child : children) MarkDestroyed(child);
    core::KillTimersOf(hwnd);
    core::DestroyCaretOf(hwnd);
    if (windowManager.capture == hwnd) ReleaseCapture();
    // Focus and activation are dropped here without messages; DestroyWindow has already moved them
    // on in the regular way.
    if (windowManager.focus == hwnd) windowManager.focus = nullptr;
    if (windowManager.active == hwnd) windowManager.active = nullptr;
    std::erase(windowManager.activationOrder, hwnd);
    if (!core::IsChildWindow(w)) core::DestroyWindowMenu(hwnd);
    backend::WindowDestroyed(hwnd);
    w->destroyed = true;
    w->visible = false;
    if (w->surface) DestroySurface(w->surface);
    w->surface = nullptr;
    w->control = {};
    w->children.clear();
}

}  // namespace

// ---- Internal helpers ----

void core::EnsureBackend() {
    if (windowManager.backendReady) return;
    // Set before Init runs, so a call that comes back here during initialisation returns at once.
    windowManager.backendReady = true;
    backend::Init();
}

int core::Metric(int index) {
    EnsureBackend();
    return backend::SystemMetric(index);
}

WindowObject* core::LookUpLive(HWND hwnd) {
    // The handle is looked up among the known pointers before it is dereferenced, so a made-up or
    // foreign handle gives null. Destroyed windows remain known, and their flag decides.
    if (!hwnd || !windowManager.known.contains(hwnd)) return nullptr;
    windowManager.lastKnown = hwnd;
    return hwnd->destroyed ? nullptr : hwnd;
}

// Both the style and a parent are needed. A top-level window keeps its owner in another field, so
// the walks up through parent end there.
bool core::IsChildWindow(const WindowObject* w) { return w && (w->style & WS_CHILD) && w->parent; }

// Climbs to the first window that is not a child. Null comes back for a dead handle or when a
// parent on the way is dead.
HWND core::TopLevelOf(HWND hwnd) {
    while (const WindowObject* w = Live(hwnd)) {
        if (!IsChildWindow(w)) return hwnd;
        hwnd = w->parent;
    }
    return nullptr;
}

POINT core::ClientOrigin(HWND hwnd) {
    const WindowObject* w = Live(hwnd);
    if (!w) return {};
    // A child's rectangle is relative to its parent's client area, so the origins add up: a child
    // at (10,20) in a parent whose client area starts at (44,63) starts at (54,83).
    if (IsChildWindow(w)) {
        const POINT parent = ClientOrigin(w->parent);
        return {parent.x + w->rect.left, parent.y + w->rect.top};
    }
    const NonClient nc = NonClientOf(w);
    return {w->rect.left + nc.frameX, w->rect.top + nc.ClientTop()};
}

// A window counts as its own descendant. The climb stops at the top-level window, so a dialog is
// no descendant of its owner.
bool core::IsDescendant(HWND ancestor, HWND hwnd) {
    if (!ancestor) return false;
    while (const WindowObject* w = Live(hwnd)) {
        if (hwnd == ancestor) return true;
        if (!IsChildWindow(w)) return false;
        hwnd = w->parent;
    }
    return false;
}

// Each window up to the top level must be enabled, since disabling a parent shuts out its controls
// without touching their own flags.
bool core::AcceptsInput(HWND hwnd) {
    for (const WindowObject* w = Live(hwnd); w; w = IsChildWindow(w) ? Live(w->parent) : nullptr)
        if (!w->enabled) return false;
    return Live(hwnd) != nullptr;
}

void core::InvalidateTree(HWND hwnd) {
    const WindowObject* w = Live(hwnd);
    if (!w) return;
    InvalidateRect(hwnd, nullptr, TRUE);
    for (HWND child : w->children) InvalidateTree(child);
}

void core::ActivateWindow(HWND hwnd, WPARAM code) {
    const HWND old = windowManager.active;
    if (old == hwnd) return;
    // The new state is recorded before any message, so handlers that call GetActiveWindow see the
    // new window.
    windowManager.active = hwnd;
    if (hwnd) {
        // Removing the old entry first keeps each window in the list once, with the latest at the
        // end. Deactivation with null leaves the list alone, so it still tells which window was
        // last.
        std::erase(windowManager.activationOrder, hwnd);
        windowManager.activationOrder.push_back(hwnd);
    }
    if (Live(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    backend::WindowActivated(hwnd);
    // The handler of the deactivated window may have activated another one or destroyed this one;
    // then WA_ACTIVE would be false news.
    if (Live(hwnd) && windowManager.active == hwnd) SendMessage(hwnd, WM_ACTIVATE, code, reinterpret_cast<LPARAM>(old));
    // The focus does not stay in a window that is no longer active.
    const HWND focus = windowManager.focus;
    if (focus && TopLevelOf(focus) != windowManager.active) SetFocus(nullptr);
}

// The inverse of UpdateClientSize for a top-level window. With frames of 4, caption and menu of 19
// each and no scroll bar, a client area of 640 by 480 needs 648 by 526.
SIZE core::OuterSize(DWORD style, bool hasMenu, int clientWidth, int clientHeight) {
    const NonClient nc = NonClientOf(style, false, hasMenu);
    return {clientWidth + nc.Width(), clientHeight + nc.Height()};
}

HWND core::CreateWindowFrom(CreateParams& params) {
    EnsureBackend();
    const WindowClassRecord* windowClass = FindClass(params.className);
    if (!windowClass) return nullptr;
    const bool child = params.style & WS_CHILD;
    WindowObject* parent = Live(params.parent);
    if (child && !parent) return nullptr;

    auto object = std::make_unique<WindowObject>();
    WindowObject* w = object.get();
    // Registered as known before the first message, because Live would otherwise reject the handle
    // inside the window procedure.
    windowManager.known.insert(w);
    windowManager.windows.push_back(std::move(object));
    w->windowClass = windowClass;
    w->kind = windowClass->kind;
    w->proc = windowClass->proc;
    w->instance = params.instance ? params.instance : windowClass->instance;
    w->text = params.title ? params.title : "";
    // Visibility is held in the visible field and set only at the end of creation, so the style
    // bit is removed here.
    w->style = params.style & ~WS_VISIBLE;
    w->enabled = !(params.style & WS_DISABLED);
    // Moved, not copied: the caller's params no longer hold the dialog data afterwards.
    w->dialog = std::move(params.dialog);
    if (child) {
        w->parent = params.parent;
        // For a child the menu parameter carries the control's number instead of a menu.
        w->id = int(reinterpret_cast<intptr_t>(params.menu));
        parent->children.push_back(w);
    } else {
        // The owner is raised to a top-level window, so a dialog created with a button as its
        // parent belongs to the window around that button.
        w->owner = TopLevelOf(params.parent);
        w->menu = LiveMenu(params.menu);
        if (!w->menu && !windowClass->menuName.empty())
            w->menu = LoadMenu(windowClass->instance, windowClass->menuName.c_str());
        if (w->menu) w->menu->window = w;
    }

    int x = params.x, y = params.y, width = params.width, height = params.height;
    // A default x decides y as well: x = CW_USEDEFAULT with y = 200 places a top-level window at
    // (40,40). The width below does the same for the height.
    if (x == CW_USEDEFAULT) x = y = child ? 0 : DefaultPlace.x;
    if (y == CW_USEDEFAULT) y = child ? 0 : DefaultPlace.y;
    if (width == CW_USEDEFAULT) {
        width = child ? 0 : DefaultSize.cx;
        height = child ? 0 : DefaultSize.cy;
    }
    w->rect = {x, y, x + width, y + height};
    if (!child) {
        // This sends WM_GETMINMAXINFO, so a top-level window's procedure is called before
        // WM_CREATE and must cope with data it has not set up yet.
        const SIZE allowed = ClampToTrack(w, width, height);
        w->rect = {x, y, x + allowed.cx, y + allowed.cy};
    }
    UpdateClientSize(w);
    w->normalRect = w->rect;
    w->surface = CreateSurface(w->clientWidth, w->clientHeight);
    backend::WindowCreated(w);

    CREATESTRUCT create;
    create.lpCreateParams = params.param;
    create.hInstance = w->instance;
    create.hMenu = params.menu;
    create.hwndParent = params.parent;
    // Position and size are those after clamping, while style, menu and parent are passed as the
    // caller gave them.
    create.x = w->rect.left;
    create.y = w->rect.top;
    create.cx = w->rect.right - w->rect.left;
    create.cy = w->rect.bottom - w->rect.top;
    create.style = params.style;
    create.lpszName = params.title;
    create.lpszClass = params.className;
    // With -1 the procedure refuses the window. It is then destroyed in the regular way,
    // WM_DESTROY included, and the caller gets null.
    if (SendMessage(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    if (!Live(w)) return nullptr;
    // Sent once even though nothing was resized, so the program can lay out its contents before
    // the window is shown.
    SendMessage(w, WM_SIZE, w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(w->clientWidth, w->clientHeight));
    if ((params.style & WS_VISIBLE) && Live(w)) {
        // A child is only marked and painted; a top-level window goes through ShowWindow, which
        // also sends WM_SHOWWINDOW and activates it.
        if (child) {
            w->visible = true;
            backend::WindowShown(w, true);
            InvalidateTree(w);
        } else {
            ShowWindow(w, SW_SHOW);
        }
    }
    return Live(w);
}

// Drops all windows and registered classes without sending messages, so every handle becomes
// invalid. The ready flag survives, because the backend must not be initialised a second time.
void core::FreeAllWindows() {
    for (auto& w : windowManager.windows)
        if (w->surface) DestroySurface(w->surface);
    const bool ready = windowManager.backendReady;
    windowManager = {};
    windowManager.backendReady = ready;
}

// ---- Classes ----

ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    // Only the program's own classes count as duplicates; the name of a built-in control may be
    // taken.
    if (RegisteredClass(wc->lpszClassName) != windowManager.classes.end()) return 0;
    auto record = std::make_unique<WindowClassRecord>();
    record->name = wc->lpszClassName;
    record->proc = wc->lpfnWndProc;
    record->instance = wc->hInstance;
    record->icon = wc->hIcon;
    record->cursor = wc->hCursor;
    record->background = wc->hbrBackground;
    record->menuName = wc->lpszMenuName ? wc->lpszMenuName : "";
    windowManager.classes.push_back(std::move(record));
    // The count is taken after the insertion, so the first class gets 0xC001 and success is never
    // 0.
    return ATOM(windowManager.classes.size() + 0xC000);
}

BOOL UnregisterClass(const char* className, HINSTANCE) {
    if (!className) return FALSE;
    auto& classes = windowManager.classes;
    const auto it = RegisteredClass(className);
    if (it == classes.end()) return FALSE;
    // Moving the pointer leaves the record at its address, so the windowClass pointers of existing
    // windows stay valid.
    windowManager.retiredClasses.push_back(std::move(*it));  // windows of it may still live
    classes.erase(it);
    return TRUE;
}

// ---- Windows ----

HWND CreateWindow(const char* className, const char* title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    core::CreateParams params;
    params.className = className;
    params.title = title;
    params.style = style;
    params.x = x;
    params.y = y;
    params.width = width;
    params.height = height;
    params.parent = parent;
    params.menu = menu;
    params.instance = instance;
    params.param = param;
    return core::CreateWindowFrom(params);
}

BOOL DestroyWindow(HWND hwnd) {
    WindowObject* w = core::Live(hwnd);
    if (!w || w->destroying) return FALSE;
    w->destroying = true;
    // Owned windows (a dialog of this window) go first.
    std::vector<HWND> owned;
    // Collected before the first is destroyed, since their handlers may create windows and so
    // change the list being walked.
    for (const auto& other : windowManager.windows)
        if (!other->destroyed && other->owner == hwnd) owned.push_back(other.get());
    for (HWND o : owned) DestroyWindow(o);
    if (!core::Live(hwnd)) return TRUE;

    // Hidden and deactivated while still live, so that WM_ACTIVATE and, below, WM_KILLFOCUS still
    // reach the window before WM_DESTROY.
    if (w->visible) {
        w->visible = false;
        backend::WindowShown(hwnd, false);
        if (windowManager.active == hwnd) core::ActivateWindow(NextToActivate(hwnd), WA_ACTIVE);
    }
    if (core::IsDescendant(hwnd, windowManager.focus)) SetFocus(nullptr);
    // The whole tree hears WM_DESTROY before MarkDestroyed releases anything, so a handler can
    // still read the text of its controls.
    SendDestroyTree(hwnd);
    if (!core::Live(hwnd)) return TRUE;
    if (WindowObject* parent = core::IsChildWindow(w) ? core::Live(w->parent) : nullptr)
        std::erase(parent->children, hwnd);
    MarkDestroyed(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return core::Live(hwnd) ? TRUE : FALSE; }

BOOL ShowWindow(HWND hwnd, int showCode) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    const bool wasVisible = w->visible;
    // Returns whether the window was visible before, not whether the call succeeded; hiding a
    // hidden window sends nothing.
    if (showCode == SW_HIDE) {
        if (!wasVisible) return FALSE;
        SendMessage(hwnd, WM_SHOWWINDOW, FALSE, 0);
        w->visible = false;
        backend::WindowShown(hwnd, false);
        if (windowManager.active == hwnd) core::ActivateWindow(NextToActivate(hwnd), WA_ACTIVE);
        if (core::IsDescendant(hwnd, windowManager.focus)) SetFocus(nullptr);
        return TRUE;
    }
    // May run handlers and change the size before the window is shown, so it first appears at its
    // final size. A child is not maximised, only shown.
    if (showCode == SW_SHOWMAXIMIZED && !core::IsChildWindow(w)) Maximize(hwnd);
    if (showCode == SW_SHOWNORMAL || showCode == SW_RESTORE) Restore(hwnd);
    if (!core::Live(hwnd)) return FALSE;
    if (!w->visible) {
        SendMessage(hwnd, WM_SHOWWINDOW, TRUE, 0);
        w->visible = true;
        backend::WindowShown(hwnd, true);
        core::InvalidateTree(hwnd);
    }
    if (!core::IsChildWindow(w) && core::Live(hwnd)) core::ActivateWindow(hwnd, WA_ACTIVE);
    return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    // A window counts as visible only if its parents are too, though its own flag may be set while
    // a parent is hidden.
    for (const WindowObject* w = core::Live(hwnd); w; w = core::IsChildWindow(w) ? core::Live(w->parent) : nullptr)
        if (!w->visible) return FALSE;
    return core::Live(hwnd) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    return w && w->zoomed ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    // A child takes its rectangle as given, relative to its parent; only top-level windows are
    // held to the size limits.
    if (core::IsChildWindow(w)) {
        ApplyRect(hwnd, {x, y, x + width, y + height}, repaint, SIZE_RESTORED);
        return TRUE;
    }
    const SIZE allowed = ClampToTrack(hwnd, width, height);
    if (!core::Live(hwnd)) return FALSE;
    ApplyRect(hwnd, {x, y, x + allowed.cx, y + allowed.cy}, repaint, w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
    // While maximised the saved rectangle is left alone, so restoring still returns to the earlier
    // place.
    if (!w->zoomed) w->normalRect = w->rect;
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    if (core::IsChildWindow(w)) {
        const POINT origin = core::ClientOrigin(w->parent);
        *rect = {rect->left + origin.x, rect->top + origin.y, rect->right + origin.x, rect->bottom + origin.y};
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    const WindowObject* w = core::Live(hwnd);
    if (!w || !rect) return FALSE;
    *rect = {0, 0, w->clientWidth, w->clientHeight};
    return TRUE;
}

BOOL SetWindowText(HWND hwnd, const char* text) {
    return BOOL(SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Emptied first, so the caller has a valid string even if the window procedure does not answer
    // WM_GETTEXT.
    buffer[0] = '\0';
    return int(SendMessage(hwnd, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    const BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    if (bool(enable) == w->enabled) return wasDisabled;
    // Changed before the focus is taken away and WM_ENABLE is sent, so handlers already see the
    // new state.
    w->enabled = enable;
    if (!enable && core::IsDescendant(hwnd, windowManager.focus)) SetFocus(nullptr);
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    backend::WindowEnabled(hwnd, enable);
    return wasDisabled;
}

// Looks at the window's own flag only; AcceptsInput also asks the parents.
BOOL IsWindowEnabled(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    return w && w->enabled ? TRUE : FALSE;
}

HWND SetFocus(HWND hwnd) {
    const HWND old = windowManager.focus;
    if (hwnd && !core::Live(hwnd)) return nullptr;
    // The focus lives in the active window: a window of another top-level window
    // that is shown and enabled activates that one first (its WM_ACTIVATE may
    // place the focus itself).
    if (const WindowObject* top = core::Live(core::TopLevelOf(hwnd));
        top && top != windowManager.active && top->visible && top->enabled) {
        core::ActivateWindow(core::TopLevelOf(hwnd), WA_ACTIVE);
        if (!core::Live(hwnd)) return nullptr;
    }
    const HWND losing = windowManager.focus;  // the activation may have moved it already
    // Nothing is sent if the focus is already there, for instance because the WM_ACTIVATE handler
    // placed it.
    if (hwnd == losing) return core::Live(old);
    windowManager.focus = hwnd;
    if (core::Live(losing)) SendMessage(losing, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The dialog remembers its focused control, but only for its direct children.
    if (WindowObject* w = core::Live(hwnd); w && core::IsChildWindow(w))
        if (WindowObject* parent = core::Live(w->parent); parent && parent->dialog) parent->dialog->focusControl = hwnd;
    // Reports the current focus rather than hwnd, because the WM_KILLFOCUS handler may have moved
    // it; for the same reason WM_SETFOCUS is sent only if hwnd still holds it.
    backend::FocusChanged(windowManager.focus);
    if (core::Live(hwnd) && windowManager.focus == hwnd)
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(core::Live(losing)), 0);
    return core::Live(old);
}

HWND GetFocus() { return core::Live(windowManager.focus); }
HWND GetActiveWindow() { return core::Live(windowManager.active); }

HWND GetParent(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    if (!w) return nullptr;
    return core::Live(core::IsChildWindow(w) ? w->parent : w->owner);
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    if (!core::Live(hwnd) || !point) return FALSE;
    const POINT origin = core::ClientOrigin(hwnd);
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    if (!core::Live(hwnd) || !point) return FALSE;
    const POINT origin = core::ClientOrigin(hwnd);
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

int GetSystemMetrics(int index) { return core::Metric(index); }

// ---- Menu bar ----

HMENU GetMenu(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    return w && !core::IsChildWindow(w) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    WindowObject* w = core::Live(hwnd);
    if (!w || core::IsChildWindow(w)) return FALSE;
    // The old menu is released before the new one is bound, so setting the same menu again leaves
    // it attached. The old menu is not destroyed.
    if (w->menu) w->menu->window = nullptr;
    w->menu = core::LiveMenu(menu);
    if (w->menu) w->menu->window = hwnd;
    ApplyRect(hwnd, w->rect, false, w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);  // the client height changes
    backend::MenuChanged(hwnd);
    return TRUE;
}

// ---- Mouse ----

HWND SetCapture(HWND hwnd) {
    const HWND old = core::Live(windowManager.capture);
    // A dead or null handle simply ends the capture.
    windowManager.capture = core::Live(hwnd);
    backend::CaptureChanged(windowManager.capture);
    return old;
}

BOOL ReleaseCapture() {
    windowManager.capture = nullptr;
    backend::CaptureChanged(nullptr);
    return TRUE;
}

HWND GetCapture() { return core::Live(windowManager.capture); }

BOOL SetCursorPos(int x, int y) {
    // The position is stored here as well, because GetCursorPos answers from this field and does
    // not ask the backend.
    windowManager.cursor = {x, y};
    backend::SetCursorPosition(x, y);
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    *point = windowManager.cursor;
    return TRUE;
}

// ---- The user's actions on windows ----

void core::UserActivate(HWND hwnd) {
    hwnd = TopLevelOf(hwnd);
    const WindowObject* w = Live(hwnd);
    if (!w || !w->visible) return;
    if (w->enabled) {
        ActivateWindow(hwnd, WA_CLICKACTIVE);
        return;
    }
    // A window disabled by its modal dialog hands the activation to that dialog,
    // and the desktop's focus goes back to the window the core keeps active.
    for (auto it = windowManager.activationOrder.rbegin(); it != windowManager.activationOrder.rend(); ++it)
        if (const WindowObject* o = Live(*it); o && o->owner == hwnd && o->visible && o->enabled) {
            ActivateWindow(*it, WA_CLICKACTIVE);
            break;
        }
    backend::WindowActivated(windowManager.active);
}

void core::UserDeactivate() { ActivateWindow(nullptr, WA_INACTIVE); }

core::NativeModal core::BeginNativeModal(HWND owner) {
    NativeModal modal;
    // Both are noted before the owner is disabled, since disabling and deactivating take the focus
    // away.
    modal.active = Live(windowManager.active);
    modal.focus = Live(windowManager.focus);
    const HWND top = TopLevelOf(owner);
    if (top && IsWindowEnabled(top)) {
        // Recorded only if this call does the disabling, so EndNativeModal does not enable a
        // window that was disabled before.
        modal.disabled = top;
        EnableWindow(top, FALSE);
    }
    ActivateWindow(nullptr, WA_INACTIVE);
    return modal;
}

void core::EndNativeModal(const NativeModal& modal) {
    // Enabling comes first, because the window is activated again only if it is enabled.
    // Activation and focus are put back only if nothing else has taken them meanwhile.
    if (Live(modal.disabled)) EnableWindow(modal.disabled, TRUE);
    const WindowObject* before = Live(modal.active);
    if (!windowManager.active && before && before->visible && before->enabled) ActivateWindow(modal.active, WA_ACTIVE);
    if (!GetFocus() && Live(modal.focus) && TopLevelOf(modal.focus) == windowManager.active) SetFocus(modal.focus);
}

void core::UserClose(HWND hwnd) {
    // Posted rather than sent, so the program handles the request later from its message loop; a
    // disabled window ignores it.
    if (AcceptsInput(hwnd)) PostMessage(hwnd, WM_CLOSE, 0, 0);
}

SIZE core::UserResize(HWND hwnd, int width, int height) {
    WindowObject* w = Live(hwnd);
    if (!w || IsChildWindow(w)) return {};
    // The size after clamping is applied and returned, so the caller learns what was granted. An
    // empty size means a child, or a window that is gone.
    const SIZE allowed = ClampToTrack(hwnd, width, height);
    if (!Live(hwnd)) return {};
    // A maximised window the desktop gives another size stays maximised: only
    // the desktop's restoring (UserMaximize) ends that.
    ApplyRect(hwnd, {w->rect.left, w->rect.top, w->rect.left + allowed.cx, w->rect.top + allowed.cy}, true,
              w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
    if (!w->zoomed) w->normalRect = w->rect;
    return allowed;
}

void core::UserMoved(HWND hwnd, int x, int y) {
    WindowObject* w = Live(hwnd);
    if (!w || IsChildWindow(w)) return;
    const RECT r = w->rect;
    // The size is carried over unchanged, so a plain move leads to WM_MOVE without WM_SIZE.
    ApplyRect(hwnd, {x, y, x + r.right - r.left, y + r.bottom - r.top}, false, w->zoomed ? SIZE_MAXIMIZED : SIZE_RESTORED);
    if (!w->zoomed) w->normalRect = w->rect;
}

void core::UserMaximize(HWND hwnd, bool maximize) {
    if (AcceptsInput(hwnd)) ShowWindow(hwnd, maximize ? SW_SHOWMAXIMIZED : SW_RESTORE);
}

MINMAXINFO core::SizeLimits(HWND hwnd) { return Live(hwnd) ? QueryMinMax(hwnd) : MINMAXINFO{}; }

void core::UserFocus(HWND hwnd) {
    // The user can only move the focus within the active window; unlike a direct SetFocus call,
    // this never activates another one.
    if (AcceptsInput(hwnd) && TopLevelOf(hwnd) == windowManager.active) SetFocus(hwnd);
}
