// The vertical scroll bar of a window: its range and position. The bar does not
// move by itself; the window procedure sets the position on WM_VSCROLL.
#include <algorithm>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

namespace {
ScrollBarState* VerticalBar(HWND hwnd, int bar) {
    WindowObject* w = core::Live(hwnd);
    return w && bar == SB_VERT ? &w->vscroll : nullptr;
}

int Clamp(const ScrollBarState& s, int pos) { return std::max(s.minPos, std::min(pos, std::max(s.minPos, s.maxPos))); }
}  // namespace

void SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL) {
    ScrollBarState* s = VerticalBar(hwnd, bar);
    if (!s) return;
    s->minPos = minPos;
    s->maxPos = maxPos;
    s->pos = Clamp(*s, s->pos);
    backend::ScrollBarChanged(hwnd);
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL) {
    ScrollBarState* s = VerticalBar(hwnd, bar);
    if (!s) return 0;
    const int previous = s->pos;
    s->pos = Clamp(*s, pos);
    backend::ScrollBarChanged(hwnd);
    return previous;
}

int GetScrollPos(HWND hwnd, int bar) {
    const ScrollBarState* s = VerticalBar(hwnd, bar);
    return s ? s->pos : 0;
}

void GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    const ScrollBarState* s = VerticalBar(hwnd, bar);
    if (minPos) *minPos = s ? s->minPos : 0;
    if (maxPos) *maxPos = s ? s->maxPos : 0;
}
