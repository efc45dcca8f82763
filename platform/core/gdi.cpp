// GDI objects (fonts, brushes), device contexts and the drawing calls. A
// device context on a surface records what it draws there; a display context
// measures text and draws nowhere; a printer context draws on the pages of its
// document (printer.cpp).
#include <array>
#include <cstring>
#include <strings.h>
#include <unordered_set>
#include <vector>

#include "platform/core/dc_internal.h"
#include "platform/core/printer_internal.h"

namespace {

// Handles are plain pointers that are looked up among the live objects before use, so a null or
// deleted one makes the call fail. Selecting an object into a context raises its count, and
// deleting a selected object waits until the last context lets go of it. Drawing calls read the
// context's current font, colours and clip, then branch on its target: surface drawing is
// recorded, printer drawing goes to the printer functions, and a display context draws nothing yet
// reports success. Deleted contexts return to a pool and are reset when handed out again.
constexpr COLORREF InvalidColour = 0xFFFFFFFF;

// The screen a display context describes.
struct DeviceCap {
    int index;
    int value;
};
// GetDeviceCaps answers 0 for an index that is not listed here.
constexpr DeviceCap displayCaps[] = {{HORZRES, 1280}, {VERTRES, 1024}, {LOGPIXELSX, 96}, {LOGPIXELSY, 96}};

// The order is fixed by the stock indexes: GetStockObject and NewDC use WHITE_BRUSH and the others
// directly as positions in this array.
constexpr COLORREF stockBrushColours[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                          RGB(64, 64, 64), RGB(0, 0, 0)};  // WHITE_BRUSH .. BLACK_BRUSH

// Stock objects are neither counted nor freed. The brushes sit in one array so that IsStock can
// recognise them by address range.
struct StockObjects {
    std::array<GdiObject, std::size(stockBrushColours)> brushes;
    GdiObject defaultFont;  // monospace at 16 pixels, selected in every new device context
    StockObjects() {
        for (size_t i = 0; i < brushes.size(); ++i) {
            brushes[i].kind = GdiKind::Brush;
            brushes[i].stock = true;
            brushes[i].colour = stockBrushColours[i];
        }
        // The font itself stays unresolved here, because resolving brings up the backend.
        // SelectedFont does it when text is first measured or drawn.
        defaultFont.kind = GdiKind::Font;
        defaultFont.stock = true;
    }
};

// Built on first use, so it does not depend on the order in which globals are initialised.
StockObjects& Stock() {
    static StockObjects stock;
    return stock;
}

std::unordered_set<GdiObject*> liveObjects;  // objects made by CreateFont.. and CreateSolidBrush

// Device contexts are pooled: a deleted one waits for the next BeginPaint or
// GetDC, so painting allocates nothing, and while one context draws, checking
// its handle costs a compare.
struct DcPool {
    std::unordered_set<DcObject*> made;  // every context ever made, live or waiting
    std::vector<DcObject*> waiting;
    // DeleteDC must clear this, or the shortcut in IsLive would go on accepting the deleted
    // context.
    DcObject* lastLive = nullptr;        // the context IsLive found last
    // `made` also holds the waiting contexts, so deleting through `waiting` as well would free
    // them twice.
    ~DcPool() {
        for (DcObject* dc : made) delete dc;
    }
};
DcPool dcPool;

// Compares addresses and never reads the object, so it can be asked about a pointer that is
// already freed.
bool IsStock(const GdiObject* object) {
    const StockObjects& stock = Stock();
    return object == &stock.defaultFont ||
           (object >= stock.brushes.data() && object < stock.brushes.data() + stock.brushes.size());
}

bool IsLive(GdiObject* object) { return object && (IsStock(object) || liveObjects.count(object)); }
// Membership in `made` is tested before `live` is read, so an unknown pointer is not followed.
// Pooled contexts stay allocated, which keeps the flag readable after DeleteDC.
bool IsLive(DcObject* dc) {
    if (dc && dc == dcPool.lastLive) return true;
    if (!dc || !dcPool.made.contains(dc) || !dc->live) return false;
    dcPool.lastLive = dc;
    return true;
}

// Erasing the entry makes IsLive reject the handle from now on.
void Free(GdiObject* object) {
    liveObjects.erase(object);
    delete object;
}

// Drops one selection and carries out a postponed delete. For a brush selected in two contexts and
// then deleted, the first call takes the count from 2 to 1 and the second reaches 0 and frees it.
void Deselect(GdiObject* object) {
    if (!object || object->stock) return;
    if (--object->selections == 0 && object->deletePending) Free(object);
}

// A reused context is assigned a fresh value first, so no clip, colour or printer survives from
// its last use. The initial font and brush are stock objects and need no count.
HDC NewDC(DcTarget target, Surface* surface, HWND window) {
    DcObject* dc = nullptr;
    if (dcPool.waiting.empty()) {
        dc = new DcObject;
        dcPool.made.insert(dc);
    } else {
        dc = dcPool.waiting.back();
        dcPool.waiting.pop_back();
        *dc = {};
    }
    dc->live = true;
    dc->target = target;
    dc->surface = surface;
    dc->window = window;
    dc->font = &Stock().defaultFont;
    dc->brush = &Stock().brushes[WHITE_BRUSH];
    return dc;
}

// A printer context with the stock font selected uses a font of the printer's own instead. Created
// fonts were resolved in CreateFontIndirect; only the stock one can still be empty here.
const FontFace* SelectedFont(DcObject* dc) {
    GdiObject* font = dc->font;
    if (dc->target == DcTarget::Printer && font->stock) return PrinterDefaultFont(dc->printer);
    if (!font->font) font->font = DefaultFontFace();  // the stock font resolves on first use
    return font->font;
}

// The style points at the context's own clip rectangle, so it must be used before that clip
// changes or the context is deleted. Null means no clipping.
TextStyle StyleOf(DcObject* dc) {
    return {SelectedFont(dc), dc->textColour, dc->bkColour, dc->bkMode == OPAQUE, dc->clipped ? &dc->clip : nullptr};
}

// Null text or a count of 0 or less gives an empty run. Unsigned bytes are needed because values
// from 0x80 up index the glyph table.
std::span<const unsigned char> Bytes(const char* text, int count) {
    if (!text || count <= 0) return {};
    return {reinterpret_cast<const unsigned char*>(text), size_t(count)};
}

bool DrawsOnSurface(const DcObject* dc) { return dc->target == DcTarget::Surface && dc->surface; }

// A rectangle drawn through `dc`, inside a paint's update region.
RECT ClippedTo(const DcObject* dc, const RECT& r) {
    return dc->clipped ? Intersect(r, dc->clip) : r;
}

}  // namespace

// ---- Device contexts ----

HDC CreateSurfaceDC(Surface* surface, HWND window) { return NewDC(DcTarget::Surface, surface, window); }

void ReleaseSurfaceDC(HDC dc) { DeleteDC(dc); }

// Replaces an earlier clip instead of intersecting with it, and lasts until the context is
// deleted.
void ClipSurfaceDC(HDC dc, const RECT& clip) {
    if (!IsLive(dc)) return;
    dc->clipped = true;
    dc->clip = clip;
}

// The context takes over the printer: DeleteDC destroys it.
HDC NewPrinterDC(PrinterContext* printer) {
    HDC dc = NewDC(DcTarget::Printer, nullptr, nullptr);
    dc->printer = printer;
    return dc;
}

PrinterContext* PrinterOf(HDC dc) { return IsLive(dc) && dc->target == DcTarget::Printer ? dc->printer : nullptr; }

HDC CreateDC(const char* driver, const char* device, const char* output, const void* initData) {
    if (driver && strcasecmp(driver, "DISPLAY") == 0) return NewDC(DcTarget::Display, nullptr, nullptr);
    return CreatePrinterDC(driver, device, output, initData);
}

// Letting go of the font and brush comes first and may free them if their deletion was postponed.
// The context itself goes back to the pool and is not freed.
BOOL DeleteDC(HDC dc) {
    if (!IsLive(dc)) return FALSE;
    Deselect(dc->font);
    Deselect(dc->brush);
    if (dc->printer) DestroyPrinterContext(dc->printer);
    dc->live = false;
    if (dcPool.lastLive == dc) dcPool.lastLive = nullptr;
    dcPool.waiting.push_back(dc);
    return TRUE;
}

// A surface context answers with the display's figures; only a printer has its own.
int GetDeviceCaps(HDC dc, int index) {
    if (!IsLive(dc)) return 0;
    if (dc->printer) return PrinterDeviceCaps(dc->printer, index);
    for (const DeviceCap& cap : displayCaps)
        if (cap.index == index) return cap.value;
    return 0;
}

// ---- Objects ----

HFONT CreateFontIndirect(const LOGFONT* logFont) {
    if (!logFont) return nullptr;
    // Works on a copy so the caller's structure is unchanged, and forces a terminator, which cuts
    // names to LF_FACESIZE - 1 characters.
    LOGFONT asked = *logFont;
    asked.lfFaceName[LF_FACESIZE - 1] = 0;
    auto* font = new GdiObject;
    font->kind = GdiKind::Font;
    // The font cache owns this face and several handles may share it, so deleting a handle leaves
    // it in place.
    font->font = ResolveFont(asked);
    liveObjects.insert(font);
    return font;
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                 BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                 BYTE pitchAndFamily, const char* face) {
    LOGFONT font;
    font.lfHeight = height;
    font.lfWidth = width;
    font.lfEscapement = escapement;
    font.lfOrientation = orientation;
    font.lfWeight = weight;
    font.lfItalic = italic;
    font.lfUnderline = underline;
    font.lfStrikeOut = strikeOut;
    font.lfCharSet = charSet;
    font.lfOutPrecision = outPrecision;
    font.lfClipPrecision = clipPrecision;
    font.lfQuality = quality;
    font.lfPitchAndFamily = pitchAndFamily;
    // A name that fills the limit is copied without a terminator; CreateFontIndirect adds it.
    if (face) std::strncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirect(&font);
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    auto* brush = new GdiObject;
    brush->kind = GdiKind::Brush;
    brush->colour = colour & 0xFFFFFF;
    liveObjects.insert(brush);
    return brush;
}

// Only the brushes can be fetched; any other index gives null.
HGDIOBJ GetStockObject(int index) {
    if (index < 0 || size_t(index) >= Stock().brushes.size()) return nullptr;
    return &Stock().brushes[size_t(index)];
}

// The object's kind decides which slot it replaces. An object awaiting deletion cannot be selected
// again.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!IsLive(dc) || !IsLive(object) || object->deletePending) return nullptr;
    HGDIOBJ& slot = object->kind == GdiKind::Font ? dc->font : dc->brush;
    HGDIOBJ previous = slot;
    // Selecting what is already selected leaves the count alone; it must stay at one per context.
    if (previous == object) return previous;
    if (!object->stock) ++object->selections;
    slot = object;
    // Done last, as it may free the previous object if its deletion was pending. The returned
    // handle then no longer names a live object.
    Deselect(previous);
    return previous;
}

// Deleting a selected object succeeds at once, but the memory is kept until Deselect brings the
// count to 0, so contexts still using it can draw. Stock objects report success and stay.
BOOL DeleteObject(HGDIOBJ object) {
    if (!IsLive(object)) return FALSE;
    if (object->stock) return TRUE;
    if (object->selections > 0)
        object->deletePending = true;
    else
        Free(object);
    return TRUE;
}

// ---- Drawing ----

COLORREF SetTextColor(HDC dc, COLORREF colour) {
    if (!IsLive(dc)) return InvalidColour;
    COLORREF previous = dc->textColour;
    // A colour set here fits in 24 bits and so cannot be mistaken for InvalidColour when a later
    // call returns it.
    dc->textColour = colour & 0xFFFFFF;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
    if (!IsLive(dc)) return InvalidColour;
    COLORREF previous = dc->bkColour;
    dc->bkColour = colour & 0xFFFFFF;
    return previous;
}

// Neither mode is 0, so 0 can signal failure.
int SetBkMode(HDC dc, int mode) {
    if (!IsLive(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = dc->bkMode;
    dc->bkMode = mode;
    return previous;
}

// Null text is accepted only with a count of 0. Negative counts are refused before the conversion
// to UINT, which would make them huge.
BOOL TextOut(HDC dc, int x, int y, const char* text, int count) {
    if (!IsLive(dc) || count < 0 || (count > 0 && !text)) return FALSE;
    if (DrawsOnSurface(dc))
        RecordString(dc->surface, StyleOf(dc), {x, y, UINT(count), text});
    else if (dc->printer)
        return PrinterTextOut(dc, x, y, Bytes(text, count), SelectedFont(dc));
    return TRUE;
}

BOOL PolyTextOut(HDC dc, const POLYTEXT* strings, int count) {
    if (!IsLive(dc) || count < 0 || (count > 0 && !strings)) return FALSE;
    const std::span<const POLYTEXT> all(strings, size_t(count));  // strings without text draw nothing
    // A surface takes the whole batch with one style; elsewhere each string goes through TextOut.
    if (DrawsOnSurface(dc)) {
        RecordStrings(dc->surface, StyleOf(dc), all);
        return TRUE;
    }
    for (const POLYTEXT& s : all) {
        if (!s.lpstr) continue;
        if (!s.pdx) {
            TextOut(dc, s.x, s.y, s.lpstr, int(s.n));
            continue;
        }
        int x = s.x;
        // Each distance leads from one character to the next, and the last has no visible effect:
        // x 10 with distances 8, 9, 7 puts characters at 10, 18 and 27.
        for (UINT i = 0; i < s.n; x += s.pdx[i++]) TextOut(dc, x, s.y, s.lpstr + i, 1);
    }
    return TRUE;
}

// The height is one cell even for empty text. On a printer context the printer's font is measured,
// in line with what TextOut draws.
SIZE GetTextExtent(HDC dc, const char* text, int count) {
    if (!IsLive(dc)) return {};
    const FontFace* font = SelectedFont(dc);
    return {TextWidth(font, Bytes(text, count)), font->cellHeight};
}

// The clip applies only to surfaces; a printer gets the rectangle as given.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    if (!IsLive(dc) || !rect || !IsLive(brush) || brush->kind != GdiKind::Brush) return 0;
    if (DrawsOnSurface(dc))
        RecordFill(dc->surface, ClippedTo(dc, *rect), brush->colour);
    else if (dc->printer)
        PrinterFill(dc, *rect, brush->colour);
    return 1;
}

// Has an effect only on a surface, but returns TRUE for any live context.
BOOL InvertRect(HDC dc, const RECT* rect) {
    if (!IsLive(dc) || !rect) return FALSE;
    if (DrawsOnSurface(dc)) RecordInvert(dc->surface, ClippedTo(dc, *rect));
    return TRUE;
}
