// Surfaces: drawing calls append to a list of pending operations; pixels are
// produced only when the surface is presented or read back. An opaque fill or
// text run drops every earlier pending operation that lies wholly inside it,
// and one that covers the whole surface drops all of them at once, so a
// window that repaints itself thousands of times between two frames keeps a
// list about one paint long. Calls that continue the last operation join it:
// a text run one row below the last with the same columns (a window's rows
// drawn one after another), one-cell runs and strings placed a few cells
// further along a row, inversions beside or below the last one. A paint drawn
// row by row and cell by cell thus records a few operations per row or fewer.
// Recording allocates nothing per call (the lists keep their capacity) and
// never rasterises.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/dc_internal.h"

namespace {

constexpr int MaxSurfaceSide = 16384;
constexpr size_t CompactAfter = 1024;           // dead operations before the list is compacted
constexpr size_t CompactTextAfter = 32 * 1024;  // or bytes of their text
constexpr size_t FlushAfter = size_t(1) << 16;  // live operations before they are rasterised anyway
// Narrower covers (a bold cell, a one-cell run) do not look for operations to
// drop: the scan would cost more than it saves, and the next full-row run drops
// them all anyway. Keeping an operation is never wrong, only slower to draw.
constexpr int MinimumDropWidth = 64;
// A run of cells with gaps spans at most this many cells (a row of 80 fits).
constexpr uint32_t MaxRunCells = 128;
// Overlay runs that one text run carries at most (a window of 25 rows holds
// at most 1000): drawing the same cells again and again still ends in new
// operations, which the list bounds.
constexpr uint32_t MaxOverlays = 4096;
constexpr COLORREF NewAreaColour = RGB(255, 255, 255);
constexpr COLORREF InvalidColour = 0xFFFFFFFF;

enum class OpKind : uint8_t { Dropped, Fill, Invert, Text };

struct PendingOp {
    OpKind kind = OpKind::Dropped;
    bool opaque = false;       // text: fills its rectangle with `background` first
    bool cells = false;        // text: one-cell runs joined; each glyph's ink stays in its own cell
    uint16_t rows = 1;         // text: rows of `rowLength` characters, one below the other
    RECT bounds;               // clipped to the surface; every pixel the operation touches lies inside
    COLORREF colour = 0;       // fill colour, text colour
    COLORREF background = 0;   // text background
    int x = 0, y = 0;          // text origin: the top-left corner of its first cell
    int penEnd = 0;            // text: where the next character would start
    uint32_t textOffset = 0;   // into Surface::text; for every kind, where its text would start
    uint32_t textCount = 0;
    uint32_t rowLength = 0;    // text: characters in each row, textCount / rows
    const FontFace* font = nullptr;
    int32_t nextSameTop = -1;  // the previous operation whose bounds start on the same row
    // Cells of a run of cells (monospace, at most MaxRunCells) that draw
    // nothing: the cells between strings of one row that joined one operation.
    uint64_t gaps[MaxRunCells / 64] = {};
    // Text: cells drawn again over its rows, as runs of cells in another font
    // of the same cell size (a window's bold cells over its rows of text):
    // Surface::overlays from overlayOffset on.
    const FontFace* overlayFont = nullptr;
    uint32_t overlayOffset = 0, overlayCount = 0;
};

// Cells first to first + count - 1 of one row of a text run, drawn again in
// its overlay font.
struct Overlay {
    uint32_t row = 0, first = 0, count = 0;
};

bool HasGaps(const PendingOp& op) { return (op.gaps[0] | op.gaps[1]) != 0; }
bool IsGap(const PendingOp& op, uint32_t cell) { return cell < MaxRunCells && (op.gaps[cell / 64] >> (cell % 64) & 1); }

// Marks cells first to first + count - 1, which lie below MaxRunCells, as a gap.
void SetGap(PendingOp& op, uint32_t first, uint32_t count) {
    for (uint32_t word = 0; word < MaxRunCells / 64; ++word) {
        const uint32_t low = word * 64, from = std::max(first, low), to = std::min(first + count, low + 64);
        if (from >= to) continue;
        const uint64_t bits = to - from == 64 ? ~uint64_t(0) : ((uint64_t(1) << (to - from)) - 1);
        op.gaps[word] |= bits << (from - low);
    }
}

// Exact division by a cell's side without a divide instruction: the quotient
// of an offset that is a whole number of cells, checked by multiplying back.
struct CellDivider {
    uint32_t side = 1;
    uint64_t reciprocal = (uint64_t(1) << 32) + 1;
};

}  // namespace

struct Surface {
    int width = 0, height = 0;
    cairo_surface_t* image = nullptr;  // persistent pixels, made on first rasterise
    int imageScale = 1;
    std::vector<PendingOp> ops;        // ops[base] onwards are pending; the ones before are covered
    size_t base = 0;
    size_t dropped = 0;                // dropped operations from `base` on
    // The last operation, an opaque run of rows that may still grow downwards:
    // what it covers is dropped once it stops growing. -1 for none.
    int64_t growing = -1;
    std::vector<unsigned char> text;   // bytes of the pending text runs
    std::vector<Overlay> overlays;     // of the pending text runs
    std::vector<int32_t> lastWithTop;  // per row: the latest live operation whose bounds start there
    std::vector<cairo_glyph_t> glyphs; // scratch for rasterising a run
    CellDivider columns, rows;         // of the cells that last joined a text run as overlay cells
    uint64_t generation = 0;
    RECT damage{};                     // what drawing changed since the backend last took it; empty for nothing
};

namespace {

// Every drawing call ends here: a new generation, and its bounds join the damage.
void Touch(Surface* s, const RECT& r) {
    ++s->generation;
    RECT& d = s->damage;
    if (d.right <= d.left || d.bottom <= d.top) {
        d = r;
        return;
    }
    d = {std::min(d.left, r.left), std::min(d.top, r.top), std::max(d.right, r.right), std::max(d.bottom, r.bottom)};
}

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

void ResetIndex(Surface* s) { s->lastWithTop.assign(size_t(std::max(s->height, 0)), -1); }

void ClearPending(Surface* s) {
    s->ops.clear();
    s->text.clear();
    s->overlays.clear();
    s->base = 0;
    s->dropped = 0;
    s->growing = -1;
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

// An opaque operation at `index` that covers `bounds`: when that is the whole
// surface every operation before it goes at once, else those inside it.
bool CoversSurface(const Surface* s, const RECT& r) {
    return r.left == 0 && r.top == 0 && r.right == s->width && r.bottom == s->height;
}

void DropUnder(Surface* s, size_t index, const RECT& bounds) {
    if (CoversSurface(s, bounds)) {
        s->base = index;
        s->dropped = 0;  // nothing after it is dropped yet: it is the last operation
    } else if (bounds.right - bounds.left >= MinimumDropWidth) {
        DropCovered(s, bounds, index);
    }
}

// The growing run of rows stops growing: it drops what it covers now.
void Settle(Surface* s) {
    if (s->growing < 0) return;
    const auto index = size_t(s->growing);
    s->growing = -1;
    if (index >= s->base) DropUnder(s, index, s->ops[index].bounds);
}

// Removes the covered and the dropped operations and their text, keeping the
// order of the rest.
void Compact(Surface* s) {
    Settle(s);
    size_t keep = 0, textKeep = 0, overlaysKeep = 0;
    for (size_t i = s->base; i < s->ops.size(); ++i) {
        PendingOp& op = s->ops[i];
        if (op.kind == OpKind::Dropped) continue;
        std::memmove(s->text.data() + textKeep, s->text.data() + op.textOffset, op.textCount);
        op.textOffset = uint32_t(textKeep);
        textKeep += op.textCount;
        std::copy_n(s->overlays.begin() + op.overlayOffset, op.overlayCount, s->overlays.begin() + ptrdiff_t(overlaysKeep));
        op.overlayOffset = uint32_t(overlaysKeep);
        overlaysKeep += op.overlayCount;
        if (keep != i) s->ops[keep] = op;
        ++keep;
    }
    s->ops.resize(keep);
    s->text.resize(textKeep);
    s->overlays.resize(overlaysKeep);
    s->base = 0;
    s->dropped = 0;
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
    Settle(s);
    PendingOp& op = s->ops.emplace_back();
    op.kind = kind;
    op.bounds = bounds;
    op.textOffset = uint32_t(s->text.size());
    op.overlayOffset = uint32_t(s->overlays.size());
    return op;
}

// Makes the last operation, of these bounds, live. `covers`: it is opaque
// over all of its bounds, and drops what lies under it; a run of rows does
// that when it stops growing.
void Commit(Surface* s, const RECT& bounds, bool covers, bool rows = false) {
    Touch(s, bounds);
    const size_t index = s->ops.size() - 1;
    s->ops[index].nextSameTop = s->lastWithTop[size_t(bounds.top)];
    s->lastWithTop[size_t(bounds.top)] = int32_t(index);
    if (covers && rows)
        s->growing = int64_t(index);
    else if (covers)
        DropUnder(s, index, bounds);
    const size_t dead = s->base + s->dropped, deadText = s->ops[s->base].textOffset;
    if ((dead >= CompactAfter && dead * 2 >= s->ops.size()) || (deadText >= CompactTextAfter && deadText * 2 >= s->text.size()))
        Compact(s);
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

// The background of a run: its rectangle, or the stretches of cells between
// its gaps.
void FillBackground(cairo_t* cr, const PendingOp& op, const RECT& bounds) {
    if (!HasGaps(op)) {
        FillPixels(cr, bounds, op.background);
        return;
    }
    const int cw = op.font->cellWidth;
    for (uint32_t first = 0; first < op.textCount;) {
        uint32_t end = first;
        while (end < op.textCount && !IsGap(op, end)) ++end;
        const RECT cells{std::max(op.x + int(first) * cw, bounds.left), bounds.top,
                         std::min(op.x + int(end) * cw, bounds.right), bounds.bottom};
        if (cells.left < cells.right) FillPixels(cr, cells, op.background);
        first = end + 1;
    }
}

// A run of joined cells looks as its cells drawn one by one: a glyph whose ink
// would cross into a neighbour is drawn alone, clipped to its own cell; the
// others cannot touch each other's pixels and go in one call. `count`
// characters from `text`, the first at `pen` on the row that starts at `top`,
// inside `bounds`; a cell for which `gap` holds draws nothing.
template <typename Gap>
void ShowRow(Surface* s, cairo_t* cr, const FontFace* font, const unsigned char* text, uint32_t count, int pen,
             int top, const RECT& bounds, bool cells, Gap gap) {
    s->glyphs.clear();
    const double baseline = top + font->ascent;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char byte = text[i];
        const FontGlyph& glyph = font->glyphs[byte];
        const cairo_glyph_t drawn{glyph.index, double(pen), baseline};
        if (gap(i) || !glyph.drawn) {
            // nothing to draw
        } else if (cells && GlyphLeavesCell(font, s->imageScale, byte)) {
            const RECT cell{std::max(pen, bounds.left), bounds.top, std::min(pen + glyph.advance, bounds.right),
                            bounds.bottom};
            if (cell.left < cell.right) ShowGlyphsClipped(cr, cell, {&drawn, 1});
        } else {
            s->glyphs.push_back(drawn);
        }
        pen += glyph.advance;
    }
    ShowGlyphsClipped(cr, bounds, s->glyphs);
}

// Where row `row` of a text run starts (its glyphs' baseline lies an ascent below).
int RowTop(const PendingOp& op, uint32_t row) { return op.y + int(row) * op.font->cellHeight; }

// Row `row` of a text run: its rectangle inside the run's bounds.
RECT RowBounds(const PendingOp& op, uint32_t row) {
    const int top = RowTop(op, row);
    return op.rows == 1 ? op.bounds : Intersect(op.bounds, {op.bounds.left, top, op.bounds.right, top + op.font->cellHeight});
}

// Each row of a run of rows is drawn inside its own row, as if it were a run
// of its own; then the overlay cells, as runs of cells in their font.
void DrawText(Surface* s, cairo_t* cr, const PendingOp& op) {
    const FontFace* font = op.font;
    cairo_set_scaled_font(cr, ScaledFontFor(font, s->imageScale));
    const uint32_t perRow = op.rowLength;
    for (uint32_t row = 0; row < op.rows; ++row) {
        const RECT bounds = RowBounds(op, row);
        if (op.opaque) FillBackground(cr, op, bounds);
        SetSource(cr, op.colour);
        ShowRow(s, cr, font, &s->text[op.textOffset + row * perRow], perRow, op.x, RowTop(op, row), bounds, op.cells,
                [&op](uint32_t i) { return IsGap(op, i); });
    }
    if (!op.overlayCount) return;
    cairo_set_scaled_font(cr, ScaledFontFor(op.overlayFont, s->imageScale));
    const int cw = font->cellWidth;
    for (uint32_t k = 0; k < op.overlayCount; ++k) {
        const Overlay& o = s->overlays[op.overlayOffset + k];
        const RECT row = RowBounds(op, o.row);
        const RECT cells{op.x + int(o.first) * cw, row.top, op.x + int(o.first + o.count) * cw, row.bottom};
        if (op.opaque) FillPixels(cr, cells, op.background);
        SetSource(cr, op.colour);
        ShowRow(s, cr, op.overlayFont, &s->text[op.textOffset + o.row * perRow + o.first], o.count, cells.left,
                RowTop(op, o.row), cells, true, [](uint32_t) { return false; });
    }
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
    Touch(s, {0, 0, width, height});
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

RECT TakeSurfaceDamage(Surface* s) {
    if (!s) return {};
    const RECT taken = s->damage;
    s->damage = {};
    return taken;
}

size_t PendingSurfaceOperations(const Surface* s) { return s ? LiveOps(s) : 0; }

// ---- Recording ----

namespace {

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
    Touch(s, r);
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
        if (x >= 0 && x + size * cw <= width) return {0, text.size(), x, x + size * cw};  // all of it
        const int64_t first = x < 0 ? std::min(size, -int64_t(x) / cw) : 0;
        run.pen = x + first * cw;
        int64_t count = size - first;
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

// Where a run of text lies when all of it is drawn: inside the surface and the
// clip, nothing cut. Only then may it join the last operation.
struct WholeRun {
    bool whole = false;
    RECT bounds{};  // its cells
};

WholeRun Whole(const Surface* s, const TextStyle& style, int x, int y, std::span<const unsigned char> text) {
    const FontFace* font = style.font;
    const int64_t width = font->monospace ? int64_t(text.size()) * font->cellWidth : TextWidth(font, text);
    if (x < 0 || y < 0 || x + width > s->width || y + font->cellHeight > s->height) return {};
    const RECT bounds{x, y, int(x + width), y + font->cellHeight};
    return {!style.clip || Inside(bounds, *style.clip), bounds};
}

// Whether `op` is text in the style's colours and background mode.
bool DrawnAlike(const PendingOp& op, const TextStyle& style) {
    return op.kind == OpKind::Text && op.colour == style.colour && op.opaque == style.opaque &&
           (!style.opaque || op.background == style.background);
}

// The last operation when it is a whole run (not cut by the surface or a clip)
// in this style whose text ends the text buffer, so that more text may join it.
PendingOp* OpenRun(Surface* s, const TextStyle& style, bool cells) {
    if (s->ops.size() == s->base) return nullptr;
    PendingOp& last = s->ops.back();
    const int rowsHigh = last.rows * style.font->cellHeight;
    const bool open = DrawnAlike(last, style) && last.cells == cells && last.font == style.font &&
                      last.bounds.left == last.x && last.bounds.right == last.penEnd && last.bounds.top == last.y &&
                      last.bounds.bottom == last.y + rowsHigh && last.textOffset + last.textCount == s->text.size();
    return open ? &last : nullptr;
}

// A whole run of text that continues the last one a row further down, over
// the same columns, becomes a row more of it.
bool JoinRow(Surface* s, const TextStyle& style, const RECT& cells, std::span<const unsigned char> text) {
    PendingOp* last = OpenRun(s, style, false);
    if (!last || last->x != cells.left || last->penEnd != cells.right || last->bounds.bottom != cells.top ||
        last->rows == UINT16_MAX || last->rowLength != text.size())
        return false;
    AppendBytes(s, text);
    Touch(s, cells);
    last->textCount += uint32_t(text.size());
    ++last->rows;
    last->bounds.bottom = cells.bottom;
    // Grown over the whole surface, it drops everything before it now.
    if (s->growing == int64_t(s->ops.size() - 1) && CoversSurface(s, last->bounds)) Settle(s);
    return true;
}

// The whole cells between the end of a run of a monospace font and `x`, or -1
// when `x` does not start a cell of it after its end.
int64_t GapBefore(const PendingOp* run, int x) {
    if (x == run->penEnd) return 0;
    const int64_t after = int64_t(x) - run->penEnd, cw = run->font->cellWidth;
    if (!run->font->monospace || after < 0 || after > int64_t(MaxRunCells) * cw || after % cw) return -1;
    return after / cw;
}

// Whole cells that continue the open run of cells on its row, or start a few
// whole cells after it (the cells between are a gap that draws nothing),
// join it.
bool JoinCells(Surface* s, const TextStyle& style, const RECT& cells, std::span<const unsigned char> text) {
    PendingOp* run = OpenRun(s, style, true);
    if (!run || run->rows != 1 || run->y != cells.top) return false;
    const int64_t gap = GapBefore(run, cells.left);
    if (gap < 0 || (gap > 0 && run->textCount + gap + text.size() > MaxRunCells)) return false;
    if (gap) {
        SetGap(*run, run->textCount, uint32_t(gap));
        s->text.insert(s->text.end(), size_t(gap), ' ');
    }
    AppendBytes(s, text);
    Touch(s, cells);
    run->textCount += uint32_t(gap) + uint32_t(text.size());
    run->rowLength = run->textCount;
    run->penEnd = run->bounds.right = cells.right;
    return true;
}

// The last operation when cells in this style may ride with it as overlay
// cells: a text run of rows in a monospace font of the style's cell size and
// colours, whose overlays end the overlay list and are in this font.
PendingOp* OverlayHost(Surface* s, const TextStyle& style) {
    if (s->ops.size() == s->base) return nullptr;
    PendingOp& op = s->ops.back();
    const FontFace* font = op.font;
    const bool host = DrawnAlike(op, style) && !op.cells && op.font != style.font && font->monospace &&
                      style.font->monospace && font->cellWidth == style.font->cellWidth &&
                      font->cellHeight == style.font->cellHeight && (!op.overlayFont || op.overlayFont == style.font) &&
                      op.overlayOffset + op.overlayCount == s->overlays.size();
    return host ? &op : nullptr;
}

// The divider for `side` (a font's cells are at least a pixel each way), made
// anew only when the side changes: making one costs a division.
const CellDivider& DividerFor(CellDivider& cached, int side) {
    if (cached.side != uint32_t(side)) cached = {uint32_t(side), (uint64_t(1) << 32) / uint32_t(side) + 1};
    return cached;
}

// `offset` / side when `offset` (below 2^31) is a whole number of cells, else -1.
int64_t WholeCells(int offset, const CellDivider& by) {
    if (offset < 0) return -1;
    const uint64_t quotient = (uint64_t(uint32_t(offset)) * by.reciprocal) >> 32;
    return quotient * by.side == uint32_t(offset) ? int64_t(quotient) : -1;
}

uint64_t EightBytes(const unsigned char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Whether `a` holds the bytes of `b`, eight at a time: a string of a few
// cells costs two or three compares, not a library call.
bool SameBytes(const unsigned char* a, std::span<const unsigned char> b) {
    const size_t n = b.size();
    if (n < 8) return std::equal(b.begin(), b.end(), a);
    for (size_t i = 0; i + 8 < n; i += 8)
        if (EightBytes(a + i) != EightBytes(b.data() + i)) return false;
    return EightBytes(a + n - 8) == EightBytes(b.data() + n - 8);  // overlapping the words before
}

// How cells join `host`, the last operation, as its overlay cells, worked out
// once for every string of a call: where whole cells may lie (inside the host,
// and so the surface, and inside the clip), its cell grid, its rows' text
// (which stays put while only overlays are added).
struct OverlayJoin {
    PendingOp* host = nullptr;
    RECT within{};
    CellDivider column, row;
    const unsigned char* rowsText = nullptr;
    uint32_t perRow = 0;
};

// Whether the cells of string `t` in a monospace font of cells `cw` by `ch`
// lie inside `within`.
bool CellsWithin(const POLYTEXT& t, const RECT& within, int64_t cw, int64_t ch) {
    const int64_t right = t.x + int64_t(t.n) * cw, bottom = t.y + ch;
    return t.x >= within.left && t.y >= within.top && right <= within.right && bottom <= within.bottom;
}

// How strings from `first` on may join the last operation; no host when
// `first` cannot (looked at before the host's own checks: the cheap refusal).
OverlayJoin OverlayJoinFor(Surface* s, const TextStyle& style, const POLYTEXT& first) {
    if (s->ops.size() == s->base) return {};
    const RECT& last = s->ops.back().bounds;
    const RECT within = style.clip ? Intersect(last, *style.clip) : last;
    if (!CellsWithin(first, within, style.font->cellWidth, style.font->cellHeight)) return {};
    PendingOp* host = OverlayHost(s, style);
    if (!host) return {};
    return {host, within, DividerFor(s->columns, host->font->cellWidth), DividerFor(s->rows, host->font->cellHeight),
            s->text.data() + host->textOffset, host->rowLength};
}

bool AllEqual(const int* values, size_t count, int value) {
    int differ = 0;
    for (size_t k = 0; k < count; ++k) differ |= values[k] ^ value;
    return differ == 0;
}

// Whether each character of a string with pdx starts a cell after the one
// before; `checked` keeps the steps of one array found so.
bool StepsAreCells(const POLYTEXT& t, int cellWidth, std::span<const int>& checked) {
    if (!t.pdx) return false;
    if (t.pdx == checked.data() && t.n - 1 <= checked.size()) return true;
    if (!AllEqual(t.pdx, t.n - 1, cellWidth)) return false;
    checked = {t.pdx, t.n - 1};
    return true;
}

// Strings of whole cells that the host already holds on one of its rows
// become overlay cells of it, drawn over its rows in the style's font, from
// the first string on for as long as they do: how many did. Nothing lies
// between the run and them, so drawing them with it is drawing them after it.
// `placed`: strings of PolyTextOut, whose characters must be placed a cell
// apart (pdx); `checked`, the steps of pdx known to be a cell wide (the
// strings of one call often share one array). Otherwise strings of cells.
size_t JoinOverlayStrings(Surface* s, const OverlayJoin& join, const TextStyle& style,
                          std::span<const POLYTEXT> strings, bool placed, std::span<const int>& checked) {
    PendingOp& host = *join.host;
    // Copies the loop keeps in registers: the overlays it appends might, for
    // all the compiler knows, overwrite what they point at.
    const RECT within = join.within;
    const CellDivider column = join.column, row = join.row;
    const unsigned char* rowsText = join.rowsText;
    const uint32_t perRow = join.perRow, rows = host.rows;
    const int hostX = host.x, hostY = host.y;
    const size_t most = std::min<size_t>(strings.size(), MaxOverlays - std::min(host.overlayCount, MaxOverlays));
    size_t joined = 0;
    for (; joined < most; ++joined) {
        const POLYTEXT& t = strings[joined];
        if (!t.lpstr || t.n == 0) break;
        if (placed && !StepsAreCells(t, int(column.side), checked)) break;
        if (!CellsWithin(t, within, column.side, row.side)) break;
        const int64_t r = WholeCells(t.y - hostY, row), first = WholeCells(t.x - hostX, column);
        if (r < 0 || first < 0 || r >= rows || uint64_t(first) + t.n > perRow ||
            !SameBytes(rowsText + uint32_t(r) * perRow + uint32_t(first), {reinterpret_cast<const unsigned char*>(t.lpstr), t.n}))
            break;
        s->overlays.push_back({uint32_t(r), uint32_t(first), t.n});
    }
    if (joined) {
        host.overlayFont = style.font;
        host.overlayCount += uint32_t(joined);
        Touch(s, host.bounds);
    }
    return joined;
}

// Cells `cells` of `text`, inside the surface and the clip, as overlay cells
// of the last operation.
bool JoinOverlay(Surface* s, const TextStyle& style, const RECT& cells, std::span<const unsigned char> text) {
    const POLYTEXT string{cells.left, cells.top, UINT(text.size()), reinterpret_cast<const char*>(text.data())};
    const OverlayJoin join = OverlayJoinFor(s, style, string);
    std::span<const int> none;
    return join.host && JoinOverlayStrings(s, join, style, {&string, 1}, false, none) == 1;
}

// A text run as a new operation, or joined to the last one. Only the
// characters whose cells meet the surface are kept; the run's rectangle
// clipped to the surface stays the same. `cells`: each character is drawn as
// if alone in its own cell, so that one-cell runs and strings of cells side
// by side join as one.
void AppendText(Surface* s, const TextStyle& style, int x, int y, std::span<const unsigned char> text, bool cells) {
    const WholeRun whole = Whole(s, style, x, y, text);
    if (whole.whole && (cells ? JoinOverlay(s, style, whole.bounds, text) || JoinCells(s, style, whole.bounds, text)
                              : JoinRow(s, style, whole.bounds, text)))
        return;
    const FontFace* font = style.font;
    if (y >= s->height || int64_t(y) + font->cellHeight <= 0) return;
    const VisibleRun run = whole.whole ? VisibleRun{0, text.size(), x, whole.bounds.right} : Visible(text, x, font, s->width);
    if (run.first == run.last) return;
    RECT bounds{int(run.pen), y, int(std::min<int64_t>(run.end, s->width)), y + font->cellHeight};
    if (style.clip) bounds = Intersect(bounds, *style.clip);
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
    op.textCount = op.rowLength = uint32_t(run.last - run.first);
    AppendBytes(s, text.subspan(run.first, run.last - run.first));
    // A run of cells is left for the next row to drop.
    Commit(s, bounds, style.opaque && !cells, !cells);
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
        if (x > INT32_MIN && x < INT32_MAX) AppendText(s, style, int(x), t.y, {bytes + i, end - i}, true);
        if (end == t.n) break;
        for (; i < end; ++i) x += t.pdx[i];
    }
}

}  // namespace

void RecordFill(Surface* s, RECT bounds, COLORREF colour) {
    if (!s || !Clip(bounds, s)) return;
    NewOp(s, OpKind::Fill, bounds).colour = colour & 0xFFFFFF;
    Commit(s, bounds, true);
}

void RecordInvert(Surface* s, RECT bounds) {
    if (!s || !Clip(bounds, s) || JoinInversion(s, bounds)) return;
    NewOp(s, OpKind::Invert, bounds);
    Commit(s, bounds, false);
}

void RecordString(Surface* s, const TextStyle& style, const POLYTEXT& t) {
    if (!s || !t.lpstr || t.n == 0) return;
    const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(t.lpstr), t.n);
    if (t.pdx)
        RecordPlacedString(s, style, t);
    else
        AppendText(s, style, t.x, t.y, bytes, t.n == 1);
}

// The strings of one call in one style: while the last operation can carry
// them as overlay cells, the checks on it are made once for all of them (a
// window's bold cells over its rows cost a few compares each).
void RecordStrings(Surface* s, const TextStyle& style, std::span<const POLYTEXT> strings) {
    if (!s) return;
    std::span<const int> checked;
    for (size_t i = 0; i < strings.size();) {
        const OverlayJoin join = OverlayJoinFor(s, style, strings[i]);
        if (join.host) i += JoinOverlayStrings(s, join, style, strings.subspan(i), true, checked);
        if (i < strings.size()) RecordString(s, style, strings[i++]);
    }
}
