// Internal: GDI objects, device contexts, resolved fonts and the recording
// calls that device contexts make on surfaces.
#pragma once
#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <string>

#include "platform/core/surface.h"
#include "platform/gdi.h"

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

// ---- Fonts (font.cpp) ----

// What the renderer needs of one byte (Latin-1) of a font.
struct FontGlyph {
    unsigned long index = 0;  // glyph index in the face
    int advance = 0;          // whole logical pixels
    bool drawn = false;       // control codes draw nothing
};

constexpr int MaxSurfaceScale = 8;

// A font matched through fontconfig with its cell metrics and glyph table.
// Resolved fonts are cached and live for the whole run, so recorded drawing
// operations may keep a pointer to one after its font handle is deleted.
struct FontFace {
    cairo_font_face_t* face = nullptr;
    double emSize = 0;   // em size in logical pixels
    int ascent = 0;      // baseline below the cell's top
    int cellWidth = 0;   // rounded advance of 'W'
    int cellHeight = 0;  // rounded ascent + descent
    bool monospace = false;
    std::array<FontGlyph, 256> glyphs{};
    // Scaled fonts by display scale, made on first use.
    mutable std::array<cairo_scaled_font_t*, MaxSurfaceScale + 1> scaled{};
    // By display scale, measured on first use: the bytes whose ink reaches
    // outside their own cell (left of the pen or right of the advance).
    mutable std::array<std::bitset<256>, MaxSurfaceScale + 1> leavesCell{};
    mutable std::bitset<MaxSurfaceScale + 1> leavesCellMeasured{};
};

// Finds or builds the resolved font for a logical font.
const FontFace* ResolveFont(const LOGFONT& font);
// The face that a DC uses while no font is selected: monospace, 16 pixels.
const FontFace* DefaultFontFace();
cairo_scaled_font_t* ScaledFontFor(const FontFace* font, int scale);
// Whether the byte's ink, drawn at `scale`, reaches outside its own cell.
bool GlyphLeavesCell(const FontFace* font, int scale, unsigned char byte);
// Width of a run of text in the font, in logical pixels.
int TextWidth(const FontFace* font, std::span<const unsigned char> text);
// Appends the UTF-8 form of one Latin-1 byte (the program's text is Latin-1).
void AppendUtf8(std::string& utf8, unsigned char latin1);

// ---- GDI objects and device contexts (gdi.cpp) ----

enum class GdiKind : uint8_t { Font, Brush };

struct GdiObject {
    GdiKind kind = GdiKind::Brush;
    bool stock = false;              // never deleted
    COLORREF colour = 0;             // brush colour
    const FontFace* font = nullptr;  // font as resolved
    int selections = 0;              // device contexts that have it selected
    bool deletePending = false;      // deleted while selected: freed when deselected
};

// What a device context draws on: a window's surface, nothing (a display
// context only measures), or the pages of a printer document.
enum class DcTarget : uint8_t { Surface, Display, Printer };

struct PrinterContext;

struct DcObject {
    bool live = false;           // made and not yet deleted
    DcTarget target = DcTarget::Display;
    Surface* surface = nullptr;  // for DcTarget::Surface; null draws nowhere
    PrinterContext* printer = nullptr;  // for DcTarget::Printer; DeleteDC frees it
    HWND window = nullptr;
    HFONT font = nullptr;        // set to the stock default font when created
    HBRUSH brush = nullptr;      // set to the stock white brush when created
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    bool clipped = false;  // a paint's context: it draws inside `clip` only
    RECT clip{};           // the update region's bounding rectangle at BeginPaint
};

// ---- Recording on a surface (surface.cpp) ----

void RecordFill(Surface* surface, RECT rect, COLORREF colour);
void RecordInvert(Surface* surface, RECT rect);
// What text is drawn with: the context's font, colours, mode and clip.
struct TextStyle {
    const FontFace* font = nullptr;
    COLORREF colour = 0, background = 0;  // RGB, without the top byte
    bool opaque = true;                   // fills each character's cell with `background` first
    const RECT* clip = nullptr;           // ink stays inside it, when given
};
// One string of TextOut or PolyTextOut: its ink is clipped to (x, y, x + width,
// y + cellHeight); with pdx each character is drawn at its own origin as a
// one-character string there, and one-character strings that continue each
// other join as they go.
void RecordString(Surface* surface, const TextStyle& style, const POLYTEXT& string);
// The strings of one PolyTextOut, each as RecordString records it.
void RecordStrings(Surface* surface, const TextStyle& style, std::span<const POLYTEXT> strings);
// Live operations waiting to be rasterised (tests watch the list stay short).
size_t PendingSurfaceOperations(const Surface* surface);
