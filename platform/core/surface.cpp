// Surfaces: drawing calls append to a list of pending operations; pixels are
// produced only when the surface is presented or read back. An opaque fill or
// text run drops every earlier pending operation that lies wholly inside it,
// so a window that repaints itself thousands of times between two frames
// keeps a list about one paint long. Opaque rows that cover the surface from
// top to bottom, drawn one after another, drop everything before them at once.
// One-cell text runs that continue the last operation, and inversions that
// continue it along a row, join it, so a paint drawn cell by cell records a
// few operations per row. Recording allocates nothing per call (the lists keep
// their capacity) and never rasterises.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/dc_internal.h"

namespace {

constexpr int MaxSurfaceSide = 16384;
constexpr size_t CompactAfter = 1024;       // dead operations before the list is compacted
constexpr size_t FlushAfter = size_t(1) << 16;  // live operations before they are rasterised anyway
// Narrower covers (a bold cell, a one-cell run) do not look for operations to
// drop: the scan would cost more than it saves, and the next full-row run drops
// them all anyway. Keeping an operation is never wrong, only slower to draw.
constexpr int MinimumDropWidth = 64;
constexpr COLORREF NewAreaColour = RGB(255, 255, 255);
constexpr COLORREF InvalidColour = 0xFFFFFFFF;

enum class OpKind : uint8_t { Dropped, Fill, Invert, Text };

struct PendingOp {
    OpKind kind = OpKind::Dropped;
    bool opaque = false;       // text: fills its rectangle with `background` first
    bool cells = false;        // text: one-cell runs joined; each glyph's ink stays in its own cell
    RECT bounds;               // clipped to the surface; every pixel the operation touches lies inside
    COLORREF colour = 0;       // fill colour, text colour
    COLORREF background = 0;   // text background
    int x = 0, y = 0;          // text origin: the top-left corner of its first cell
    int penEnd = 0;            // text: where the next character would start
    uint32_t textOffset = 0;   // into Surface::text; for every kind, where its text would start
    uint32_t textCount = 0;
    const FontFace* font = nullptr;
    int32_t nextSameTop = -1;  // the previous operation whose bounds start on the same row
};

// Opaque operations as wide as the surface, each starting where the one before
// it ends, committed one right after another from the top row down.
struct CoverRun {
    bool open = false;
    size_t first = 0, last = 0;  // their indices in Surface::ops
    int bottom = 0;              // where the last of them ends
};

}  // namespace

struct Surface {
    int width = 0, height = 0;
    cairo_surface_t* image = nullptr;  // persistent pixels, made on first rasterise
    int imageScale = 1;
    std::vector<PendingOp> ops;        // ops[base] onwards are pending; the ones before are covered
    size_t base = 0;
    std::vector<unsigned char> text;   // bytes of the pending text runs
    std::vector<int32_t> lastWithTop;  // per row: the latest live operation whose bounds start there
    size_t dropped = 0;                // dropped operations from `base` on
    CoverRun cover;
    std::vector<cairo_glyph_t> glyphs; // scratch for rasterising a run
    uint64_t generation = 0;
};

namespace {

bool Clip(RECT& r, const Surface* s) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, s->width);
    r.bottom = std::min(r.bottom, s->height);
    return r.left < r.right && r.top < r.bottom;
}

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

RECT Intersection(const RECT& a, const RECT& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void ResetIndex(Surface* s) {
    s->lastWithTop.assign(size_t(std::max(s->height, 0)), -1);
    s->cover = {};
}

void ClearPending(Surface* s) {
    s->ops.clear();
    s->text.clear();
    s->base = 0;
    s->dropped = 0;
    s->cover = {};
    std::fill(s->lastWithTop.begin(), s->lastWithTop.end(), -1);
}

size_t LiveOps(const Surface* s) { return s->ops.size() - s->base - s->dropped; }

// Drops every pending operation before index `before` that lies wholly inside
// `cover`. Only the operations whose bounds start on a row of `cover` can lie
// inside it; a row's list runs from the newest to the oldest, and what lies
// before `base` is gone already.
void DropCovered(Surface* s, const RECT& cover, size_t before) {
    const auto live = int32_t(s->base);
    for (int row = cover.top; row < cover.bottom; ++row) {
        int32_t* link = &s->lastWithTop[size_t(row)];
        while (*link >= live) {
            PendingOp& op = s->ops[size_t(*link)];
            if (size_t(*link) < before && Inside(op.bounds, cover)) {
                op.kind = OpKind::Dropped;
                *link = op.nextSameTop;
                ++s->dropped;
            } else {
                link = &op.nextSameTop;
            }
        }
    }
}

// Removes the covered and the dropped operations and their text, keeping the
// order of the rest.
void Compact(Surface* s) {
    size_t keep = 0, textKeep = 0;
    for (size_t i = s->base; i < s->ops.size(); ++i) {
        PendingOp& op = s->ops[i];
        if (op.kind == OpKind::Dropped) continue;
        std::memmove(s->text.data() + textKeep, s->text.data() + op.textOffset, op.textCount);
        op.textOffset = uint32_t(textKeep);
        textKeep += op.textCount;
        if (keep != i) s->ops[keep] = op;
        ++keep;
    }
    s->ops.resize(keep);
    s->text.resize(textKeep);
    s->base = 0;
    s->dropped = 0;
    s->cover = {};
    std::fill(s->lastWithTop.begin(), s->lastWithTop.end(), -1);
    for (size_t i = 0; i < s->ops.size(); ++i) {
        PendingOp& op = s->ops[i];
        op.nextSameTop = s->lastWithTop[size_t(op.bounds.top)];
        s->lastWithTop[size_t(op.bounds.top)] = int32_t(i);
    }
}

void Rasterize(Surface* s, int scale);

// Text for the operation being recorded; a cell's one byte without a call.
void AppendBytes(Surface* s, std::span<const unsigned char> bytes) {
    if (bytes.size() == 1)
        s->text.push_back(bytes[0]);
    else
        s->text.insert(s->text.end(), bytes.begin(), bytes.end());
}

// A new operation at the end of the list, to be filled in and then committed.
// It is built in place: a copy of a freshly written record costs more than
// writing it.
PendingOp& NewOp(Surface* s, OpKind kind, const RECT& bounds) {
    PendingOp& op = s->ops.emplace_back();
    op.kind = kind;
    op.bounds = bounds;
    op.textOffset = uint32_t(s->text.size());
    return op;
}

// A cover run that stopped short of the bottom drops, late, what each of its
// rows would have dropped when it was committed.
void CloseCover(Surface* s) {
    if (!s->cover.open) return;
    s->cover.open = false;
    for (size_t i = s->cover.first; i <= s->cover.last; ++i) DropCovered(s, s->ops[i].bounds, s->cover.first);
}

// Whether the operation at `index` carries the cover run on (or starts one at
// the top row). Once the run reaches the bottom, every operation before it is
// covered: they go at once, by moving `base`.
bool ExtendCover(Surface* s, const RECT& bounds, size_t index) {
    if (bounds.left != 0 || bounds.right != s->width) return false;
    CoverRun& run = s->cover;
    if (bounds.top == 0) {
        CloseCover(s);
        run = {true, index, index, bounds.bottom};
    } else if (run.open && bounds.top == run.bottom && index == run.last + 1) {
        run.last = index;
        run.bottom = bounds.bottom;
    } else {
        return false;
    }
    if (run.bottom < s->height) return true;
    s->base = run.first;
    s->dropped = 0;  // the run's own operations are all live
    run = {};
    return true;
}

// Makes the last operation, of these bounds, live: an opaque one first drops
// what it covers.
void Commit(Surface* s, const RECT& bounds, bool covers) {
    ++s->generation;
    const size_t index = s->ops.size() - 1;
    s->ops[index].nextSameTop = s->lastWithTop[size_t(bounds.top)];
    s->lastWithTop[size_t(bounds.top)] = int32_t(index);
    if (!covers || !ExtendCover(s, bounds, index)) {
        CloseCover(s);
        if (covers && bounds.right - bounds.left >= MinimumDropWidth) DropCovered(s, bounds, index);
    }
    const size_t dead = s->base + s->dropped;
    if (!s->cover.open && dead >= CompactAfter && dead * 2 >= s->ops.size()) Compact(s);
    // Drawing that nothing covers (inversions through GetDC, say) on a surface
    // that is never presented must not grow without bound.
    if (LiveOps(s) >= FlushAfter) Rasterize(s, s->imageScale);
}

// ---- Rasterising ----

void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

void FillPixels(cairo_t* cr, const RECT& r, COLORREF colour) {
    SetSource(cr, colour);
    cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
    cairo_fill(cr);
}

// Complements the colour bits of the device pixels under the logical rectangle.
void InvertPixels(Surface* s, const RECT& r) {
    const int scale = s->imageScale;
    cairo_surface_flush(s->image);
    unsigned char* data = cairo_image_surface_get_data(s->image);
    const int stride = cairo_image_surface_get_stride(s->image);
    for (int y = r.top * scale; y < r.bottom * scale; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + ptrdiff_t(y) * stride);
        for (int x = r.left * scale; x < r.right * scale; ++x) row[x] ^= 0x00FFFFFFu;
    }
    cairo_surface_mark_dirty_rectangle(s->image, r.left * scale, r.top * scale, (r.right - r.left) * scale,
                                       (r.bottom - r.top) * scale);
}

void ShowGlyphsClipped(cairo_t* cr, const RECT& clip, std::span<const cairo_glyph_t> glyphs) {
    if (glyphs.empty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    cairo_restore(cr);
}

// A run of joined cells looks as its cells drawn one by one: a glyph whose ink
// would cross into a neighbour is drawn alone, clipped to its own cell; the
// others cannot touch each other's pixels and go in one call.
void DrawText(Surface* s, cairo_t* cr, const PendingOp& op) {
    if (op.opaque) FillPixels(cr, op.bounds, op.background);
    const FontFace* font = op.font;
    cairo_set_scaled_font(cr, ScaledFontFor(font, s->imageScale));
    SetSource(cr, op.colour);
    s->glyphs.clear();
    int pen = op.x;
    const double baseline = op.y + font->ascent;
    for (uint32_t i = 0; i < op.textCount; ++i) {
        const unsigned char byte = s->text[op.textOffset + i];
        const FontGlyph& glyph = font->glyphs[byte];
        const cairo_glyph_t drawn{glyph.index, double(pen), baseline};
        if (glyph.drawn && op.cells && GlyphLeavesCell(font, s->imageScale, byte)) {
            const RECT cell{std::max(pen, op.bounds.left), op.bounds.top, std::min(pen + glyph.advance, op.bounds.right),
                            op.bounds.bottom};
            if (cell.left < cell.right) ShowGlyphsClipped(cr, cell, {&drawn, 1});
        } else if (glyph.drawn) {
            s->glyphs.push_back(drawn);
        }
        pen += glyph.advance;
    }
    ShowGlyphsClipped(cr, op.bounds, s->glyphs);
}

void Apply(Surface* s, cairo_t* cr, const PendingOp& op) {
    switch (op.kind) {
        case OpKind::Dropped: break;
        case OpKind::Fill: FillPixels(cr, op.bounds, op.colour); break;
        case OpKind::Invert: InvertPixels(s, op.bounds); break;
        case OpKind::Text: DrawText(s, cr, op); break;
    }
}

// Makes the persistent image exist at `scale`; an image at another scale is
// resampled into the new one.
void EnsureImage(Surface* s, int scale) {
    if (s->image && s->imageScale == scale) return;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, s->width * scale, s->height * scale);
    cairo_t* cr = cairo_create(image);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSource(cr, NewAreaColour);
    cairo_paint(cr);
    if (s->image) {
        cairo_scale(cr, double(scale) / s->imageScale, double(scale) / s->imageScale);
        cairo_set_source_surface(cr, s->image, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_surface_destroy(s->image);
    }
    cairo_destroy(cr);
    s->image = image;
    s->imageScale = scale;
}

void Rasterize(Surface* s, int scale) {
    EnsureImage(s, scale);
    if (s->ops.empty()) return;
    if (LiveOps(s) == 0) {
        ClearPending(s);
        return;
    }
    cairo_t* cr = cairo_create(s->image);
    cairo_scale(cr, scale, scale);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // rectangles on whole pixels
    for (size_t i = s->base; i < s->ops.size(); ++i) Apply(s, cr, s->ops[i]);
    cairo_destroy(cr);
    cairo_surface_flush(s->image);
    ClearPending(s);
}

int ClampSide(int side) { return std::clamp(side, 0, MaxSurfaceSide); }

}  // namespace

Surface* CreateSurface(int width, int height) {
    auto* s = new Surface;
    s->width = ClampSide(width);
    s->height = ClampSide(height);
    ResetIndex(s);
    return s;
}

void ResizeSurface(Surface* s, int width, int height) {
    if (!s) return;
    width = ClampSide(width);
    height = ClampSide(height);
    if (width == s->width && height == s->height) return;
    ++s->generation;
    if (!s->image && LiveOps(s) == 0) {
        s->width = width;
        s->height = height;
        ClearPending(s);
        ResetIndex(s);
        return;
    }
    Rasterize(s, s->imageScale);
    cairo_surface_t* old = s->image;
    s->image = nullptr;
    s->width = width;
    s->height = height;
    ResetIndex(s);
    EnsureImage(s, s->imageScale);  // white
    cairo_t* cr = cairo_create(s->image);
    cairo_set_source_surface(cr, old, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(old);
}

void DestroySurface(Surface* s) {
    if (!s) return;
    if (s->image) cairo_surface_destroy(s->image);
    delete s;
}

int SurfaceWidth(const Surface* s) { return s ? s->width : 0; }
int SurfaceHeight(const Surface* s) { return s ? s->height : 0; }

COLORREF ReadSurfacePixel(Surface* s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return InvalidColour;
    Rasterize(s, 1);
    const unsigned char* data = cairo_image_surface_get_data(s->image);
    const uint32_t pixel =
        reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y) * cairo_image_surface_get_stride(s->image))[x];
    return RGB(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF));
}

cairo_surface_t* RasterizeSurface(Surface* s, int scale) {
    if (!s) return nullptr;
    Rasterize(s, std::clamp(scale, 1, MaxSurfaceScale));
    return s->image;
}

uint64_t SurfaceGeneration(const Surface* s) { return s ? s->generation : 0; }

size_t PendingSurfaceOperations(const Surface* s) { return s ? LiveOps(s) : 0; }

// ---- Recording ----

namespace {

// What a text call draws with: the context's font, colours, mode and clip.
struct TextStyle {
    const FontFace* font;
    COLORREF colour, background;
    bool opaque;
    const RECT* clip;
};

// The last operation, when it is a run of joined cells in this style, not cut
// at the surface's edge, whose text ends the text buffer: a one-character
// string that starts where it ends, on its row, may join it.
PendingOp* OpenCellRun(Surface* s, const TextStyle& style) {
    if (s->ops.size() == s->base) return nullptr;
    PendingOp& last = s->ops.back();
    const bool open = last.kind == OpKind::Text && last.cells && last.font == style.font &&
                      last.colour == style.colour && last.opaque == style.opaque &&
                      (!style.opaque || last.background == style.background) && last.bounds.right == last.penEnd &&
                      last.textOffset + last.textCount == s->text.size();
    return open ? &last : nullptr;
}

// An inversion that continues the last one, along its rows or below its
// columns, joins it: complementing two rectangles side by side is
// complementing their union.
bool JoinInversion(Surface* s, const RECT& r) {
    if (s->ops.size() == s->base) return false;
    PendingOp& last = s->ops.back();
    if (last.kind != OpKind::Invert) return false;
    RECT& b = last.bounds;
    if (b.right == r.left && b.top == r.top && b.bottom == r.bottom)
        b.right = r.right;
    else if (b.bottom == r.top && b.left == r.left && b.right == r.right)
        b.bottom = r.bottom;
    else
        return false;
    ++s->generation;
    return true;
}

// The characters of a run whose cells meet columns 0 to width - 1, and where
// the first of them starts and the last ends.
struct VisibleRun {
    size_t first = 0, last = 0;
    int64_t pen = 0, end = 0;
};

VisibleRun Visible(std::span<const unsigned char> text, int x, const FontFace* font, int width) {
    VisibleRun run{0, 0, x, x};
    if (font->monospace) {  // every advance is the cell width: no walk over the characters
        const int64_t cw = font->cellWidth, size = int64_t(text.size());
        const int64_t first = x < 0 ? std::min(size, -int64_t(x) / cw) : 0;
        run.pen = x + first * cw;
        int64_t count = size - first;  // divides only for a run cut at the right edge
        if (run.pen + count * cw > width) count = run.pen < width ? (width - run.pen + cw - 1) / cw : 0;
        run.first = size_t(first);
        run.last = size_t(first + count);
        run.end = run.pen + count * cw;
        return run;
    }
    while (run.first < text.size() && run.pen + font->glyphs[text[run.first]].advance <= 0)
        run.pen += font->glyphs[text[run.first++]].advance;
    run.last = run.first;
    run.end = run.pen;
    while (run.last < text.size() && run.end < width) run.end += font->glyphs[text[run.last++]].advance;
    return run;
}

// A text run as a new operation. Only the characters whose cells meet the
// surface are kept; the run's rectangle clipped to the surface stays the same.
void AppendText(Surface* s, const TextStyle& style, int x, int y, std::span<const unsigned char> text, bool cells) {
    const FontFace* font = style.font;
    if (y >= s->height || int64_t(y) + font->cellHeight <= 0) return;
    const VisibleRun run = Visible(text, x, font, s->width);
    if (run.first == run.last) return;
    RECT bounds{int(run.pen), y, int(std::min<int64_t>(run.end, s->width)), y + font->cellHeight};
    if (style.clip) bounds = Intersection(bounds, *style.clip);
    if (!Clip(bounds, s)) return;
    PendingOp& op = NewOp(s, OpKind::Text, bounds);
    op.opaque = style.opaque;
    op.cells = cells;
    op.colour = style.colour;
    op.background = style.background;
    op.x = int(run.pen);
    op.y = y;
    op.penEnd = int(std::min<int64_t>(run.end, INT32_MAX));
    op.font = font;
    op.textCount = uint32_t(run.last - run.first);
    AppendBytes(s, text.subspan(run.first, run.last - run.first));
    Commit(s, bounds, style.opaque && !cells);  // a run of cells is left for the next row to drop
}

// Characters side by side, each drawn as if alone in its own cell: they join
// the open run of cells when they continue it, or start a run of their own. A
// clip that cuts the characters, or a run cut above or below, keeps them apart:
// the joined run has one rectangle for all its cells.
void RecordCells(Surface* s, const TextStyle& style, int x, int y, std::span<const unsigned char> bytes) {
    PendingOp* run = OpenCellRun(s, style);
    if (run && run->y == y && run->penEnd == x && x < s->width) {
        const VisibleRun visible = Visible(bytes, x, style.font, s->width);
        RECT cells{x, y, int(std::min<int64_t>(visible.end, s->width)), y + style.font->cellHeight};
        const bool whole = Clip(cells, s) && (!style.clip || Inside(cells, *style.clip));
        if (whole && run->bounds.top == cells.top && run->bounds.bottom == cells.bottom) {
            if (visible.last == 0) return;
            AppendBytes(s, bytes.first(visible.last));
            ++s->generation;
            run->textCount += uint32_t(visible.last);
            run->penEnd = int(std::min<int64_t>(visible.end, INT32_MAX));
            run->bounds.right = cells.right;
            return;
        }
    }
    AppendText(s, style, x, y, bytes, true);
}

bool AllEqual(const int* values, size_t count, int value) {
    int differ = 0;
    for (size_t k = 0; k < count; ++k) differ |= values[k] ^ value;
    return differ == 0;
}

// Where the characters from `i` on stop starting each where the one before
// ends: in a monospace font, where a step differs from a cell's width.
UINT ContinuingCharacters(const POLYTEXT& t, UINT i, const FontFace* font) {
    if (font->monospace && AllEqual(t.pdx + i, t.n - 1 - i, font->cellWidth)) return t.n;
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.lpstr);
    UINT end = i + 1;
    while (end < t.n && t.pdx[end - 1] == font->glyphs[bytes[end - 1]].advance) ++end;
    return end;
}

// A string with pdx: each character at its own origin, as a one-character
// string there; characters each starting where the one before ends go together.
void RecordPlacedString(Surface* s, const TextStyle& style, const POLYTEXT& t) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.lpstr);
    int64_t x = t.x;
    for (UINT i = 0; i < t.n;) {
        const UINT end = ContinuingCharacters(t, i, style.font);
        if (x > INT32_MIN && x < INT32_MAX) RecordCells(s, style, int(x), t.y, {bytes + i, end - i});
        if (end == t.n) break;
        for (; i < end; ++i) x += t.pdx[i];
    }
}

// One string of PolyTextOut or TextOut.
void RecordString(Surface* s, const TextStyle& style, const POLYTEXT& t) {
    if (!t.lpstr || t.n == 0) return;
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(t.lpstr), t.n);
    if (t.pdx)
        RecordPlacedString(s, style, t);
    else if (t.n == 1)
        RecordCells(s, style, t.x, t.y, bytes);
    else
        AppendText(s, style, t.x, t.y, bytes, false);
}

}  // namespace

void RecordFill(Surface* s, const RECT& rect, COLORREF colour) {
    RECT bounds = rect;
    if (!s || !Clip(bounds, s)) return;
    NewOp(s, OpKind::Fill, bounds).colour = colour & 0xFFFFFF;
    Commit(s, bounds, true);
}

void RecordInvert(Surface* s, const RECT& rect) {
    RECT bounds = rect;
    if (!s || !Clip(bounds, s) || JoinInversion(s, bounds)) return;
    NewOp(s, OpKind::Invert, bounds);
    Commit(s, bounds, false);
}

void RecordStrings(Surface* s, std::span<const POLYTEXT> strings, const FontFace* font, COLORREF colour,
                   COLORREF background, bool opaque, const RECT* clip) {
    if (!s) return;
    const TextStyle style{font, colour & 0xFFFFFF, background & 0xFFFFFF, opaque, clip};
    for (const POLYTEXT& t : strings) RecordString(s, style, t);
}

void RecordText(Surface* s, int x, int y, std::span<const unsigned char> text, const FontFace* font,
                COLORREF colour, COLORREF background, bool opaque, const RECT* clip) {
    if (!s) return;
    const TextStyle style{font, colour & 0xFFFFFF, background & 0xFFFFFF, opaque, clip};
    RecordString(s, style, {x, y, UINT(text.size()), reinterpret_cast<const char*>(text.data())});
}
