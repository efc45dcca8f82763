// Update regions and painting. A window's update region is kept as its bounding
// rectangle; BeginPaint hands it out and empties it.
#include <algorithm>

#include "platform/core/backend.h"
#include "platform/core/surface.h"
#include "platform/core/window_internal.h"

namespace {

// Tracks which part of each window needs drawing and hands out device contexts to draw it.
// InvalidateRect grows a window's update rectangle, and WindowToPaint lets the message loop
// produce WM_PAINT for as long as a visible window has one. BeginPaint must therefore empty it, or
// the same message would come again without end. EndPaint and ReleaseDC then release the context
// and tell the backend that the surface changed.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The bounding box also covers area in neither rectangle: {0,0,10,10} and {20,20,30,30} give
// {0,0,30,30}. An empty input would still stretch the result, so InvalidateRect tests for that
// first.
RECT Union(const RECT& a, const RECT& b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Removes `taken` from `update` where what is left is still one rectangle.
RECT Subtract(const RECT& update, const RECT& taken) {
    const RECT overlap = Intersect(update, taken);
    if (IsEmpty(overlap)) return update;
    const bool fullWidth = overlap.left == update.left && overlap.right == update.right;
    const bool fullHeight = overlap.top == update.top && overlap.bottom == update.bottom;
    // Taking {0,0,100,20} from {0,0,100,50} leaves {0,20,100,50}. A corner, a hole or a middle
    // band would leave a shape that is no rectangle, so the update stays whole and some area is
    // painted twice rather than missed.
    RECT left = update;
    if (fullWidth && fullHeight) return {};
    if (fullWidth && overlap.top == update.top) left.top = overlap.bottom;
    else if (fullWidth && overlap.bottom == update.bottom) left.bottom = overlap.top;
    else if (fullHeight && overlap.left == update.left) left.left = overlap.right;
    else if (fullHeight && overlap.right == update.right) left.right = overlap.left;
    return left;
}

// GetDC(null): a device context for measuring (fonts, text extents), drawn nowhere.
Surface* ScreenSurface() {
    static Surface* surface = CreateSurface(1, 1);
    return surface;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // No window means all live top-level windows; child windows are not invalidated by this.
    if (!hwnd) {
        for (const auto& w : windowManager.windows)
            if (!w->destroyed && !core::IsChildWindow(w.get())) InvalidateRect(w.get(), nullptr, erase);
        return TRUE;
    }
    WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    const RECT client{0, 0, w->clientWidth, w->clientHeight};
    const RECT area = rect ? Intersect(*rect, client) : client;
    // An area wholly outside the client succeeds without effect, and its erase request is not
    // recorded either.
    if (IsEmpty(area)) return TRUE;
    w->update = IsEmpty(w->update) ? area : Union(w->update, area);
    // Once set, the request stays until painting or full validation; a later call without `erase`
    // does not withdraw it.
    if (erase) w->updateErase = true;
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    w->update = rect ? Subtract(w->update, *rect) : RECT{};
    if (IsEmpty(w->update)) {
        w->update = {};
        w->updateErase = false;
    }
    return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    const WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    if (rect) *rect = w->update;
    return IsEmpty(w->update) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    const WindowObject* w = core::Live(hwnd);
    if (!w) return FALSE;
    // Sent directly, so the window paints before this returns and ahead of anything posted.
    if (IsWindowVisible(hwnd) && !IsEmpty(w->update)) SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// Leaves the region as it is, so the first such window in the list is returned again until it
// paints or is validated.
HWND core::WindowToPaint(HWND filter) {
    for (const auto& w : windowManager.windows)
        if (!w->destroyed && !IsEmpty(w->update) && IsWindowVisible(w.get()) && (!filter || IsDescendant(filter, w.get())))
            return w.get();
    return nullptr;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    WindowObject* w = core::Live(hwnd);
    if (!w || !paint) return nullptr;
    HDC dc = CreateSurfaceDC(w->surface, hwnd);
    ClipSurfaceDC(dc, w->update);  // as the original clips to the update region
    const bool erase = w->updateErase;
    paint->hdc = dc;
    paint->rcPaint = w->update;
    paint->fErase = FALSE;
    // Emptied before WM_ERASEBKGND is sent, so whatever the handlers invalidate from here on is
    // kept for the next paint.
    w->update = {};
    w->updateErase = false;
    // fErase is TRUE only when an erase was due and the handler returned 0, as DefWindowProc does
    // without a class brush; the painter then has to fill the background itself.
    if (erase) paint->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

namespace {

// Drawing that shows the host's echo of what the user just sent is presented
// at once; any other waits for the display's next frame.
void Drawn(HWND hwnd) {
    // The window may have been destroyed while its context was in use.
    if (!core::Live(hwnd)) return;
    if (core::EchoOnScreen())
        backend::SurfaceAwaited(hwnd);
    else
        backend::SurfaceChanged(hwnd);
}

}  // namespace

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    if (!paint || !paint->hdc) return FALSE;
    ReleaseSurfaceDC(paint->hdc);
    Drawn(hwnd);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) return CreateSurfaceDC(ScreenSurface(), nullptr);
    const WindowObject* w = core::Live(hwnd);
    // Unlike BeginPaint, this neither clips to the update region nor empties it, so a pending
    // WM_PAINT still comes.
    return w ? CreateSurfaceDC(w->surface, hwnd) : nullptr;
}

int ReleaseDC(HWND hwnd, HDC dc) {
    if (!dc) return 0;
    ReleaseSurfaceDC(dc);
    Drawn(hwnd);
    return 1;
}
