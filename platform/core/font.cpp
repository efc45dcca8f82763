// Fonts: a logical font is matched through fontconfig, drawn with FreeType
// through cairo, and measured once into a cell and a per-byte glyph table so
// that drawing and measuring a run does no look-ups per character.
#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/dc_internal.h"
#include "platform/core/window_internal.h"

namespace {

// A logical font is reduced to a normalised key, looked up in one process-wide cache and, on a
// miss, matched, measured and stored. ResolveFont drives this through KeyOf, MatchFace and
// MeasureFont. Measurements are taken once as fractions of the em and turned into whole pixels at
// scale 1. ScaledFontFor and GlyphLeavesCell later fill per-scale slots inside the cached font, on
// first use. Cache entries are only ever added, so a returned font pointer stays valid as more
// fonts are resolved.
constexpr int DefaultCellHeight = 16;  // a height of 0 asks for the default size
constexpr int MaxHeight = 1024;        // larger heights (a damaged settings file) are cut to this
constexpr double MeasureSize = 100;    // em size of the unhinted measuring font

// Equality compares all five fields. Requests that differ only in something left out, such as
// underline or width, share one cached font.
struct FontKey {
    std::string face;  // lower case
    int height = 0;
    int weight = 0;
    bool italic = false;
    bool fixedPitch = false;
    bool operator==(const FontKey&) const = default;
};

struct CachedFont {
    FontKey key;
    std::unique_ptr<FontFace> font;
};

std::vector<CachedFont> fontCache;

// Requests that mean the same font must give equal keys: names that differ only in case fold
// together, a height of -2000 becomes -1024 and an unset weight becomes FW_NORMAL. The name loop
// also stops at LF_FACESIZE, so a name without a terminator is not read past its array.
FontKey KeyOf(const LOGFONT& font) {
    FontKey key;
    for (const char* c = font.lfFaceName; c < font.lfFaceName + LF_FACESIZE && *c; ++c)
        key.face += char(std::tolower(static_cast<unsigned char>(*c)));
    // Only the low two bits hold the pitch; the rest of the byte is the family. This is read
    // before the empty-name default below, which depends on it.
    key.fixedPitch = (font.lfPitchAndFamily & 3) == FIXED_PITCH;
    if (key.face.empty()) key.face = key.fixedPitch ? "monospace" : "sans-serif";
    key.height = font.lfHeight == 0 ? DefaultCellHeight : std::clamp(font.lfHeight, -MaxHeight, MaxHeight);
    key.weight = font.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp(font.lfWeight, 1, 1000);
    key.italic = font.lfItalic != 0;
    return key;
}

// The caller owns the result and must destroy it. Matching and drawing both take their options
// from here, so the font is chosen for the rendering it will get.
cairo_font_options_t* DrawingOptions() {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    return options;
}

// The face carries a reference that passes to the caller.
struct MatchedFace {
    cairo_font_face_t* face = nullptr;
    bool mono = false;  // fontconfig reports the matched font as monospace
};

MatchedFace MatchFace(const FontKey& key) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(key.face.c_str()));
    // The key's weight is on the OpenType scale of 1 to 1000, while fontconfig has its own: 400
    // becomes 80 and 700 becomes 200.
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(key.weight));
    FcPatternAddInteger(pattern, FC_SLANT, key.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (key.fixedPitch) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    cairo_font_options_t* options = DrawingOptions();
    cairo_ft_font_options_substitute(options, pattern);
    cairo_font_options_destroy(options);
    // FcFontMatch expects a pattern that has been through both substitutions: first the configured
    // rules, then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    // cairo's built-in face knows two weights, so 600 and above is bold and 500 is normal.
    if (!match)  // no font installed at all: cairo's own fallback
        return {cairo_toy_font_face_create("monospace", key.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                           key.weight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL),
                true};
    // A font that states no spacing leaves this value untouched and so counts as proportional. The
    // test below accepts FC_MONO and the higher FC_CHARCELL, but not FC_DUAL.
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(match, FC_SPACING, 0, &spacing);
    MatchedFace matched{cairo_ft_font_face_create_for_pattern(match), spacing >= FC_MONO};
    FcPatternDestroy(match);
    return matched;
}

// An unhinted font at MeasureSize gives the face's proportions exactly.
cairo_scaled_font_t* CreateMeasuringFont(cairo_font_face_t* face) {
    cairo_matrix_t fontMatrix, ctm;
    cairo_matrix_init_scale(&fontMatrix, MeasureSize, MeasureSize);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    // With metric hinting on, advances would be rounded to whole pixels. Off, an advance of 60.2
    // at this size stays 0.602 of the em and can be scaled to any height.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &fontMatrix, &ctm, options);
    cairo_font_options_destroy(options);
    return font;
}

// Glyph index of one Latin-1 byte, 0 (the missing glyph) when the face has none.
unsigned long GlyphIndex(cairo_scaled_font_t* font, unsigned char byte) {
    std::string utf8;
    AppendUtf8(utf8, byte);
    // cairo fills this array when the glyphs fit and otherwise points `glyphs` at memory of its
    // own, which is why the pointer is compared before freeing. One byte is one code point, so the
    // array normally suffices.
    cairo_glyph_t buffer[4];
    cairo_glyph_t* glyphs = buffer;
    int count = 4;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(font, 0, 0, utf8.data(), int(utf8.size()), &glyphs,
                                                                   &count, nullptr, nullptr, nullptr);
    if (status != CAIRO_STATUS_SUCCESS || count < 1) return 0;
    unsigned long index = glyphs[0].index;
    if (glyphs != buffer) cairo_glyph_free(glyphs);
    return index;
}

// The result is a fraction of the em. The division holds only for a font from CreateMeasuringFont,
// whose em is MeasureSize.
double GlyphAdvance(cairo_scaled_font_t* font, unsigned long index) {
    cairo_glyph_t glyph{index, 0, 0};
    cairo_text_extents_t extents;
    cairo_scaled_font_glyph_extents(font, &glyph, 1, &extents);
    return extents.x_advance / MeasureSize;
}

// Control bytes, DEL and 0x80 to 0x9F are not drawn. The space and 0xA0 count as drawn although
// they normally leave no ink.
constexpr bool IsDrawnByte(unsigned byte) { return byte >= 0x20 && byte != 0x7F && !(byte >= 0x80 && byte < 0xA0); }

// Cell and glyph table: a positive height is the cell height (ascent + descent),
// a negative one the em size.
void MeasureFont(FontFace& font, const FontKey& key, bool matchedMono) {
    cairo_scaled_font_t* measure = CreateMeasuringFont(font.face);
    cairo_font_extents_t extents;
    cairo_scaled_font_extents(measure, &extents);
    double ascent = extents.ascent / MeasureSize, descent = extents.descent / MeasureSize;
    // Written as a negation so that NaN is caught too. The substitutes add up to 1, which makes
    // the em equal to the cell height.
    if (!(ascent + descent > 0)) {  // a face without vertical metrics
        ascent = 0.8;
        descent = 0.2;
    }
    // With ascent 0.93 and descent 0.25, height 16 gives an em of 16 / 1.18 = 13.56, an ascent of
    // 13 and a cell of exactly 16. Height -16 gives an em of 16, an ascent of 15 and a cell of 15
    // + 4 = 19. KeyOf has already replaced 0, so the em is positive.
    if (key.height > 0) {
        font.emSize = key.height / (ascent + descent);
        font.ascent = int(std::lround(ascent * font.emSize));
        font.cellHeight = key.height;
    } else {
        font.emSize = -double(key.height);
        font.ascent = int(std::lround(ascent * font.emSize));
        font.cellHeight = font.ascent + int(std::lround(descent * font.emSize));
    }
    // At an em of 1, ascent and descent can both round to 0.
    if (font.cellHeight < 1) font.cellHeight = 1;

    double advances[256] = {};
    bool equal = true;
    for (unsigned b = 0; b < 256; ++b) {
        FontGlyph& glyph = font.glyphs[b];
        glyph.drawn = IsDrawnByte(b);
        if (!glyph.drawn) continue;
        glyph.index = GlyphIndex(measure, static_cast<unsigned char>(b));
        advances[b] = GlyphAdvance(measure, glyph.index);
        // Printable ASCII after the space is compared with '!', the first of them, whose advance
        // is already stored when the later bytes are reached. Accented letters do not affect the
        // result.
        if (b >= 0x21 && b < 0x7F && std::fabs(advances[b] - advances[0x21]) > 1e-6) equal = false;
    }
    // Either sign is enough: equal measured advances, or fontconfig's word for fonts whose
    // advances differ slightly.
    font.monospace = equal || matchedMono;
    // An advance of 0.6 at an em of 13.56 is 8.1, giving a cell 8 pixels wide.
    font.cellWidth = std::max(1, int(std::lround(advances[unsigned('W')] * font.emSize)));
    const int space = int(std::lround(advances[unsigned(' ')] * font.emSize));
    for (unsigned b = 0; b < 256; ++b) {
        FontGlyph& glyph = font.glyphs[b];
        // In a monospace font every byte, drawn or not, advances by the cell width; TextWidth
        // relies on this when it multiplies instead of adding. In a proportional font undrawn
        // bytes take the width of a space.
        glyph.advance = font.monospace ? font.cellWidth
                                       : glyph.drawn ? int(std::lround(advances[b] * font.emSize)) : space;
    }
    cairo_scaled_font_destroy(measure);
}

}  // namespace

const FontFace* ResolveFont(const LOGFONT& logFont) {
    FontKey key = KeyOf(logFont);
    for (const CachedFont& cached : fontCache)
        if (cached.key == key) return cached.font.get();
    // The display comes up before the first match: the desktop backend loads
    // fontconfig's configuration while it connects (backend::Init).
    core::EnsureBackend();
    auto font = std::make_unique<FontFace>();
    MatchedFace matched = MatchFace(key);
    font->face = matched.face;
    MeasureFont(*font, key, matched.mono);
    // The key is moved only now because matching and measuring still read it. When the vector
    // grows, it moves the owning pointers and not the fonts, so pointers handed out earlier hold.
    fontCache.push_back({std::move(key), std::move(font)});
    return fontCache.back().font.get();
}

// Resolved on the first call and remembered, so later calls skip building and comparing a key.
const FontFace* DefaultFontFace() {
    static const FontFace* font = [] {
        LOGFONT logFont;
        logFont.lfHeight = DefaultCellHeight;
        logFont.lfPitchAndFamily = FIXED_PITCH;
        std::strcpy(logFont.lfFaceName, "monospace");
        return ResolveFont(logFont);
    }();
    return font;
}

// The result belongs to the font's slot, so callers must not destroy it. Clamping keeps the index
// within 1 to MaxSurfaceScale.
cairo_scaled_font_t* ScaledFontFor(const FontFace* font, int scale) {
    scale = std::clamp(scale, 1, MaxSurfaceScale);
    cairo_scaled_font_t*& slot = font->scaled[scale];
    if (!slot) {
        cairo_matrix_t fontMatrix, ctm;
        cairo_matrix_init_scale(&fontMatrix, font->emSize, font->emSize);
        // The scale goes into the transformation and not the em size, so extents come back in
        // unscaled pixels and compare directly with FontGlyph::advance, while hinting happens at
        // the real device size.
        cairo_matrix_init_scale(&ctm, scale, scale);
        cairo_font_options_t* options = DrawingOptions();
        slot = cairo_scaled_font_create(font->face, &fontMatrix, &ctm, options);
        cairo_font_options_destroy(options);
    }
    return slot;
}

// The first query for a scale measures all the drawn bytes and later ones only read a bit. Scales
// are kept apart because hinting can shift the ink. Undrawn bytes answer false.
bool GlyphLeavesCell(const FontFace* font, int scale, unsigned char byte) {
    scale = std::clamp(scale, 1, MaxSurfaceScale);
    std::bitset<256>& leaves = font->leavesCell[size_t(scale)];
    if (!font->leavesCellMeasured[size_t(scale)]) {
        font->leavesCellMeasured[size_t(scale)] = true;
        cairo_scaled_font_t* scaled = ScaledFontFor(font, scale);
        for (unsigned b = 0; b < 256; ++b) {
            const FontGlyph& glyph = font->glyphs[b];
            if (!glyph.drawn) continue;
            cairo_glyph_t one{glyph.index, 0, 0};
            cairo_text_extents_t ink;
            cairo_scaled_font_glyph_extents(scaled, &one, 1, &ink);
            const bool empty = ink.width <= 0 || ink.height <= 0;
            // Only the horizontal direction is tested. With an advance of 8, ink starting at 0.5
            // and 7.8 wide ends at 8.3 and leaves the cell.
            leaves[b] = !empty && (ink.x_bearing < 0 || ink.x_bearing + ink.width > glyph.advance);
        }
    }
    return leaves[byte];
}

// Latin-1 values equal their Unicode code points, so two bytes are enough: 0xE9 gives 0xC0 | 3 =
// 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& utf8, unsigned char latin1) {
    if (latin1 < 0x80) {
        utf8 += char(latin1);
    } else {
        utf8 += char(0xC0 | (latin1 >> 6));
        utf8 += char(0x80 | (latin1 & 0x3F));
    }
}

// A monospace font needs no loop: 5 bytes in 8-pixel cells are 40. The sum is kept in 64 bits and
// capped at INT_MAX, so a very long run cannot wrap to a negative width.
int TextWidth(const FontFace* font, std::span<const unsigned char> text) {
    int64_t width = int64_t(text.size()) * font->cellWidth;
    if (!font->monospace) {
        width = 0;
        for (unsigned char byte : text) width += font->glyphs[byte].advance;
    }
    return int(std::min<int64_t>(width, INT_MAX));
}
