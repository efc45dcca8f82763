#include "terminal/display.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gdi.h"
#include "settings/settings.h"
#include "terminal/screen.h"

DisplayState display;

namespace {

constexpr int PageLines = 23;  // one less than the visible rows

RECT CellRect(int column, int row) {
    const int cw = terminalFonts.cellWidth, ch = terminalFonts.cellHeight;
    return {column * cw, row * ch, (column + 1) * cw, (row + 1) * ch};
}

// The painted rows, limited to lines the buffer holds, with the cells of the
// line each shows, looked up once for the three passes.
struct RowSpan {
    int first, last;  // window rows first to last - 1
    std::array<const BYTE*, BufferLines> chars, attrs;  // by window row
};

void RowsToPaint(const RECT& update, RowSpan& span) {
    const int ch = terminalFonts.cellHeight;
    span.first = std::max(update.top / ch, 0);
    span.last = std::min(update.bottom / ch + 1, BufferLines - display.viewTop);
    for (int r = span.first; r < span.last; ++r) {
        span.chars[size_t(r)] = LineChars(display.viewTop + r);
        span.attrs[size_t(r)] = LineAttrs(display.viewTop + r);
    }
}

void TextPass(HDC dc, const RowSpan& rows) {
    HGDIOBJ previous = SelectObject(dc, terminalFonts.normalFont);
    for (int r = rows.first; r < rows.last; ++r)
        TextOut(dc, 0, r * terminalFonts.cellHeight, reinterpret_cast<const char*>(rows.chars[size_t(r)]),
                ScreenColumns);
    SelectObject(dc, previous);
}

// The cells of a line, one bit a column: columns 0 to 63, then 64 on.
struct ColumnMask {
    uint64_t low = 0, high = 0;
};
static_assert(ScreenColumns <= 128);

// The columns of a line's attributes `attrs` that hold `attribute`: sixteen
// cells compared at a time where the machine has the instructions for it.
ColumnMask ColumnsWith(const BYTE* attrs, BYTE attribute) {
    uint64_t words[2] = {};
    int c = 0;
#if defined(__SSE2__)
    const __m128i pattern = _mm_set1_epi8(char(attribute));
    for (; c + 16 <= ScreenColumns; c += 16) {
        const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(attrs + c));
        words[c / 64] |= uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(cells, pattern)))) << (c % 64);
    }
#endif
    for (; c < ScreenColumns; ++c) words[c / 64] |= uint64_t(attrs[c] == attribute) << (c % 64);
    return {words[0], words[1]};
}

// The lowest column of the mask, taken out of it.
int TakeLowest(ColumnMask& m) {
    if (m.low) {
        const int column = std::countr_zero(m.low);
        m.low &= m.low - 1;
        return column;
    }
    const int column = 64 + std::countr_zero(m.high);
    m.high &= m.high - 1;
    return column;
}

// Calls `draw` with the first and one past the last column of each run of
// cells whose attribute is `attribute`, of a line's attributes `attrs`, from
// the bits of the line's mask: the first cells of runs and the last cells of
// runs, taken in pairs. A line without any costs a few instructions.
template <typename Draw>
void ForEachRunWith(const BYTE* attrs, BYTE attribute, Draw draw) {
    const ColumnMask m = ColumnsWith(attrs, attribute);
    ColumnMask firsts{m.low & ~(m.low << 1), m.high & ~((m.high << 1) | (m.low >> 63))};
    ColumnMask lasts{m.low & ~((m.low >> 1) | (m.high << 63)), m.high & ~(m.high >> 1)};
    while (firsts.low | firsts.high) {
        const int first = TakeLowest(firsts);
        draw(first, TakeLowest(lasts) + 1);
    }
}

// Bold cells, each drawn over the text pass as TextOut draws one character in
// its cell: a run of them is one string whose characters are placed a cell
// apart (pdx), and the runs of the window go in one PolyTextOut (a few, for a
// window taller than the screen).
void BoldPass(HDC dc, const RowSpan& rows) {
    constexpr size_t MostRuns = (ScreenRows + 1) * ScreenColumns / 2;  // a row holds at most 40 runs
    static std::array<POLYTEXT, MostRuns> runs;  // filled anew by each paint
    std::array<int, ScreenColumns> cellApart;
    HGDIOBJ previous = SelectObject(dc, terminalFonts.boldFont);
    const int cw = terminalFonts.cellWidth, ch = terminalFonts.cellHeight;
    cellApart.fill(cw);
    size_t count = 0;
    for (int r = rows.first; r < rows.last; ++r) {
        if (count + ScreenColumns / 2 > runs.size()) {
            PolyTextOut(dc, runs.data(), int(count));
            count = 0;
        }
        const char* chars = reinterpret_cast<const char*>(rows.chars[size_t(r)]);
        ForEachRunWith(rows.attrs[size_t(r)], AttrBold, [&](int first, int end) {
            runs[count++] = {first * cw, r * ch, UINT(end - first), chars + first, 0, {}, cellApart.data()};
        });
    }
    if (count) PolyTextOut(dc, runs.data(), int(count));
    SelectObject(dc, previous);
}

// Inverting a run of cells at once is inverting each of them, and so is
// inverting at once the same run on rows one below the other: a run that
// continues the last one downwards joins it, and each block goes in one
// InvertRect.
void InversePass(HDC dc, const RowSpan& rows) {
    RECT block{};
    for (int r = rows.first; r < rows.last; ++r)
        ForEachRunWith(rows.attrs[size_t(r)], AttrReverse, [&](int first, int end) {
            RECT run = CellRect(first, r);
            run.right = CellRect(end - 1, r).right;
            if (run.left == block.left && run.right == block.right && run.top == block.bottom) {
                block.bottom = run.bottom;
                return;
            }
            if (block.bottom > block.top) InvertRect(dc, &block);
            block = run;
        });
    if (block.bottom > block.top) InvertRect(dc, &block);
}

}  // namespace

void PaintTerminal(HWND hwnd) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(hwnd, &paint);
    SetTextColor(dc, settings.fgcolor);
    SetBkColor(dc, settings.bgcolor);
    if (screenBuffer) {
        RowSpan rows;
        RowsToPaint(paint.rcPaint, rows);
        TextPass(dc, rows);
        BoldPass(dc, rows);
        InversePass(dc, rows);
    }
    EndPaint(hwnd, &paint);
}

void ActivateTerminal(HWND hwnd, WPARAM code) {
    if (LOWORD(code) == WA_INACTIVE) {
        HideCaret(hwnd);
        DestroyCaret();
        display.hasCaret = 0;
        return;
    }
    display.hasCaret = 1;
    CreateCaret(hwnd, nullptr, 2, terminalFonts.cellHeight);
    PlaceCaret();
    ShowCaret(hwnd);
    SetFocus(hwnd);
}

void ScrollView(HWND hwnd, WPARAM wParam) {
    int32_t top = display.viewTop;
    switch (LOWORD(wParam)) {
        case SB_LINEUP: top -= 1; break;
        case SB_LINEDOWN: top += 1; break;
        case SB_PAGEUP: top -= PageLines; break;
        case SB_PAGEDOWN: top += PageLines; break;
        case SB_THUMBPOSITION: top = int16_t(HIWORD(wParam)); break;
        default: return;  // SB_THUMBTRACK, SB_TOP, SB_BOTTOM, SB_ENDSCROLL
    }
    if (top < 1) top = 1;
    if (top > LiveViewTop) top = LiveViewTop;
    display.viewTop = top;
    SetScrollPos(hwnd, SB_VERT, display.viewTop, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void LimitTerminalSize(MINMAXINFO* info) {
    const int rows = display.sizeLimited ? ScreenRows : BufferLines;
    const int width = ScreenColumns * terminalFonts.cellWidth + 2 * GetSystemMetrics(SM_CXFRAME) +
                      GetSystemMetrics(SM_CXVSCROLL) - 1;
    const int height = rows * terminalFonts.cellHeight + 2 * GetSystemMetrics(SM_CYFRAME) +
                       GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU);
    info->ptMaxSize = {width, height};
    info->ptMaxTrackSize = {width, height};
}

void SetUpScrollBar(HWND hwnd) {
    SetScrollRange(hwnd, SB_VERT, 1, LiveViewTop, FALSE);
    SetScrollPos(hwnd, SB_VERT, display.viewTop, TRUE);
}

void ReturnToLiveView(HWND hwnd) {
    if (display.viewTop == LiveViewTop) return;
    display.viewTop = LiveViewTop;
    SetScrollPos(hwnd, SB_VERT, LiveViewTop, TRUE);
    InvalidateRect(hwnd, nullptr, TRUE);
}
