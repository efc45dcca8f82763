// The caret: one per process, a solid bar that the backend draws over the
// window's surface when it presents it.
#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

// Keeps the one caret record and tells the backend after each change made through the caret calls.
// A null owner means there is no caret, and then moving, reading, showing, hiding and destroying
// it all return FALSE.
CaretRecord caret;

BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!core::Live(hwnd)) return FALSE;
    caret = {};
    caret.owner = hwnd;
    caret.width = width > 0 ? width : 1;
    caret.height = height > 0 ? height : 1;
    backend::CaretChanged();
    return TRUE;
}

BOOL DestroyCaret() {
    if (!caret.owner) return FALSE;
    caret = {};
    backend::CaretChanged();
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!caret.owner) return FALSE;
    caret.pos = {x, y};
    backend::CaretChanged();
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    if (!point || !caret.owner) return FALSE;
    *point = caret.pos;
    return TRUE;
}

namespace {
BOOL SetCaretVisible(HWND hwnd, bool visible) {
    // A null hwnd stands for whichever window owns the caret; the handle of another window is
    // refused.
    if (!caret.owner || (hwnd && hwnd != caret.owner)) return FALSE;
    caret.visible = visible;
    backend::CaretChanged();
    return TRUE;
}
}  // namespace

BOOL ShowCaret(HWND hwnd) { return SetCaretVisible(hwnd, true); }
BOOL HideCaret(HWND hwnd) { return SetCaretVisible(hwnd, false); }

void core::DestroyCaretOf(HWND hwnd) {
    if (caret.owner == hwnd) DestroyCaret();
}

// Clears the record without calling backend::CaretChanged, unlike DestroyCaret.
void core::ResetCaret() { caret = {}; }
