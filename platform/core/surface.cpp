// Surfaces: drawing calls append to a list of pending operations; pixels are
// produced only when the surface is presented or read back. An opaque fill or
// text run drops every earlier pending operation that lies wholly inside it,
// so a window that repaints itself thousands of times between two frames
// keeps a list about one paint long. Recording allocates nothing per call
// (the lists keep their capacity) and never rasterises.
#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/dc_internal.h"

namespace {

constexpr int MaxSurfaceSide = 16384;
constexpr size_t CompactAfter = 1024;       // dropped operations before the list is compacted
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
    RECT bounds;               // clipped to the surface; every pixel the operation touches lies inside
    COLORREF colour = 0;       // fill colour, text colour
    COLORREF background = 0;   // text background
    int x = 0, y = 0;          // text origin: the top-left corner of its first cell
    uint32_t textOffset = 0;   // into Surface::text
    uint32_t textCount = 0;
    const FontFace* font = nullptr;
    int32_t nextSameTop = -1;  // the previous operation whose bounds start on the same row
};

}  // namespace

struct Surface {
    int width = 0, height = 0;
    cairo_surface_t* image = nullptr;  // persistent pixels, made on first rasterise
    int imageScale = 1;
    std::vector<PendingOp> ops;
    std::vector<unsigned char> text;   // bytes of the pending text runs
    std::vector<int32_t> lastWithTop;  // per row: the latest live operation whose bounds start there
    size_t dropped = 0;                // dropped operations still in `ops`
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

void ResetIndex(Surface* s) {
    s->lastWithTop.assign(size_t(std::max(s->height, 0)), -1);
}

void ClearPending(Surface* s) {
    s->ops.clear();
    s->text.clear();
    s->dropped = 0;
    std::fill(s->lastWithTop.begin(), s->lastWithTop.end(), -1);
}

// Drops every pending operation that lies wholly inside `cover`. Only the
// operations whose bounds start on a row of `cover` can lie inside it.
void DropCovered(Surface* s, const RECT& cover) {
    for (int row = cover.top; row < cover.bottom; ++row) {
        int32_t* link = &s->lastWithTop[size_t(row)];
        while (*link >= 0) {
            PendingOp& op = s->ops[size_t(*link)];
            if (Inside(op.bounds, cover)) {
                op.kind = OpKind::Dropped;
                *link = op.nextSameTop;
                ++s->dropped;
            } else {
                link = &op.nextSameTop;
            }
        }
    }
}

// Removes dropped operations and their text, keeping the order of the rest.
void Compact(Surface* s) {
    size_t keep = 0, textKeep = 0;
    for (size_t i = 0; i < s->ops.size(); ++i) {
        PendingOp op = s->ops[i];
        if (op.kind == OpKind::Dropped) continue;
        if (op.kind == OpKind::Text) {
            std::memmove(s->text.data() + textKeep, s->text.data() + op.textOffset, op.textCount);
            op.textOffset = uint32_t(textKeep);
            textKeep += op.textCount;
        }
        s->ops[keep++] = op;
    }
    s->ops.resize(keep);
    s->text.resize(textKeep);
    s->dropped = 0;
    std::fill(s->lastWithTop.begin(), s->lastWithTop.end(), -1);
    for (size_t i = 0; i < s->ops.size(); ++i) {
        PendingOp& op = s->ops[i];
        op.nextSameTop = s->lastWithTop[size_t(op.bounds.top)];
        s->lastWithTop[size_t(op.bounds.top)] = int32_t(i);
    }
}

void Rasterize(Surface* s, int scale);

void Append(Surface* s, PendingOp op, bool covers) {
    ++s->generation;
    if (covers && op.bounds.right - op.bounds.left >= MinimumDropWidth) DropCovered(s, op.bounds);
    op.nextSameTop = s->lastWithTop[size_t(op.bounds.top)];
    s->lastWithTop[size_t(op.bounds.top)] = int32_t(s->ops.size());
    s->ops.push_back(op);
    if (s->dropped >= CompactAfter && s->dropped * 2 >= s->ops.size()) Compact(s);
    // Drawing that nothing covers (inversions through GetDC, say) on a surface
    // that is never presented must not grow without bound.
    if (s->ops.size() - s->dropped >= FlushAfter) Rasterize(s, s->imageScale);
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

void DrawText(Surface* s, cairo_t* cr, const PendingOp& op) {
    if (op.opaque) FillPixels(cr, op.bounds, op.background);
    const FontFace* font = op.font;
    s->glyphs.clear();
    int pen = op.x;
    const double baseline = op.y + font->ascent;
    for (uint32_t i = 0; i < op.textCount; ++i) {
        const FontGlyph& glyph = font->glyphs[s->text[op.textOffset + i]];
        if (glyph.drawn) s->glyphs.push_back({glyph.index, double(pen), baseline});
        pen += glyph.advance;
    }
    if (s->glyphs.empty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, op.bounds.left, op.bounds.top, op.bounds.right - op.bounds.left,
                    op.bounds.bottom - op.bounds.top);
    cairo_clip(cr);
    cairo_set_scaled_font(cr, ScaledFontFor(font, s->imageScale));
    SetSource(cr, op.colour);
    cairo_show_glyphs(cr, s->glyphs.data(), int(s->glyphs.size()));
    cairo_restore(cr);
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
    if (s->ops.size() == s->dropped) {
        ClearPending(s);
        return;
    }
    cairo_t* cr = cairo_create(s->image);
    cairo_scale(cr, scale, scale);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);  // rectangles on whole pixels
    for (const PendingOp& op : s->ops) Apply(s, cr, op);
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
    if (!s->image && s->ops.size() == s->dropped) {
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

size_t PendingSurfaceOperations(const Surface* s) { return s ? s->ops.size() - s->dropped : 0; }

// ---- Recording ----

void RecordFill(Surface* s, const RECT& rect, COLORREF colour) {
    PendingOp op;
    op.kind = OpKind::Fill;
    op.bounds = rect;
    op.colour = colour & 0xFFFFFF;
    if (s && Clip(op.bounds, s)) Append(s, op, true);
}

void RecordInvert(Surface* s, const RECT& rect) {
    PendingOp op;
    op.kind = OpKind::Invert;
    op.bounds = rect;
    if (s && Clip(op.bounds, s)) Append(s, op, false);
}

void RecordText(Surface* s, int x, int y, std::span<const unsigned char> text, const FontFace* font,
                COLORREF colour, COLORREF background, bool opaque, const RECT* clip) {
    if (!s || text.empty()) return;
    // Only the characters whose cells meet the surface are kept; the run's
    // rectangle clipped to the surface stays the same.
    int64_t pen = x;
    size_t first = 0;
    while (first < text.size() && pen + font->glyphs[text[first]].advance <= 0)
        pen += font->glyphs[text[first++]].advance;
    size_t last = first;
    int64_t end = pen;
    while (last < text.size() && end < s->width) end += font->glyphs[text[last++]].advance;
    if (first == last || int64_t(y) + font->cellHeight <= 0 || y >= s->height) return;
    PendingOp op;
    op.kind = OpKind::Text;
    op.opaque = opaque;
    op.bounds = {int(pen), y, int(std::min<int64_t>(end, s->width)), y + font->cellHeight};
    op.colour = colour & 0xFFFFFF;
    op.background = background & 0xFFFFFF;
    op.x = int(pen);
    op.y = y;
    op.font = font;
    if (clip) op.bounds = {std::max(op.bounds.left, clip->left), std::max(op.bounds.top, clip->top),
                           std::min(op.bounds.right, clip->right), std::min(op.bounds.bottom, clip->bottom)};
    if (!Clip(op.bounds, s)) return;
    op.textOffset = uint32_t(s->text.size());
    op.textCount = uint32_t(last - first);
    s->text.insert(s->text.end(), text.begin() + ptrdiff_t(first), text.begin() + ptrdiff_t(last));
    Append(s, op, opaque);
}
