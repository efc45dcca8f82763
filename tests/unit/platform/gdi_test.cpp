// Drawing on headless surfaces: fonts and cells, text, fills, inversion, and
// the pending-operation list that must not change what ends up on screen.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/surface.h"
#include "platform/gdi.h"
#include "platform/headless_gdi.h"

namespace {

constexpr COLORREF White = RGB(255, 255, 255);
constexpr COLORREF Black = RGB(0, 0, 0);

// A surface with one device context on it.
struct Canvas {
    Surface* surface;
    HDC dc;
    Canvas(int width, int height) : surface(CreateSurface(width, height)), dc(CreateSurfaceDC(surface, nullptr)) {}
    ~Canvas() {
        ReleaseSurfaceDC(dc);
        DestroySurface(surface);
    }
    COLORREF At(int x, int y) const { return ReadSurfacePixel(surface, x, y); }
    std::vector<COLORREF> Pixels(const RECT& r) const {
        std::vector<COLORREF> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) pixels.push_back(At(x, y));
        return pixels;
    }
    std::vector<COLORREF> Pixels() const { return Pixels({0, 0, SurfaceWidth(surface), SurfaceHeight(surface)}); }
};

struct Font {
    HFONT handle;
    Font(int height, int weight, BYTE pitch, const char* face = "Courier New")
        : handle(CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, pitch, face)) {}
    ~Font() { DeleteObject(handle); }
};

int Dark(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 128; }

int DarkPixels(const std::vector<COLORREF>& pixels) {
    int count = 0;
    for (COLORREF c : pixels) count += Dark(c);
    return count;
}

SIZE ExtentOf(HFONT font, const char* text) {
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HGDIOBJ previous = SelectObject(display, font);
    SIZE extent = GetTextExtent(display, text, int(std::char_traits<char>::length(text)));
    SelectObject(display, previous);
    DeleteDC(display);
    return extent;
}

void Fill(HDC dc, RECT r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

TEST(Surface, NewAndGrownAreasAreWhite) {
    Canvas canvas(10, 10);
    EXPECT_EQ(canvas.At(0, 0), White);
    Fill(canvas.dc, {0, 0, 10, 10}, Black);
    ResizeSurface(canvas.surface, 20, 15);
    EXPECT_EQ(canvas.At(9, 9), Black);
    EXPECT_EQ(canvas.At(10, 5), White);
    EXPECT_EQ(canvas.At(5, 10), White);
    EXPECT_EQ(canvas.At(19, 14), White);
    EXPECT_EQ(canvas.At(20, 0), 0xFFFFFFFFu);  // outside
}

TEST(Gdi, FillRectCoversLeftTopInclusiveRightBottomExclusive) {
    Canvas canvas(12, 12);
    Fill(canvas.dc, {2, 3, 6, 8}, RGB(200, 10, 20));
    struct Probe {
        int x, y;
        bool inside;
    };
    constexpr Probe probes[] = {{2, 3, true},  {5, 7, true},  {5, 3, true},   {2, 7, true},  {1, 3, false},
                                {2, 2, false}, {6, 7, false}, {5, 8, false},  {6, 8, false}, {0, 0, false}};
    for (const Probe& p : probes)
        EXPECT_EQ(canvas.At(p.x, p.y), p.inside ? RGB(200, 10, 20) : White) << p.x << "," << p.y;
    // Stock brushes and an empty or inverted rectangle.
    RECT reversed{8, 8, 4, 4};
    EXPECT_EQ(FillRect(canvas.dc, &reversed, HBRUSH(GetStockObject(BLACK_BRUSH))), 1);
    EXPECT_EQ(canvas.At(6, 6), White);
    RECT one{0, 0, 1, 1};
    FillRect(canvas.dc, &one, HBRUSH(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(canvas.At(0, 0), Black);
    EXPECT_EQ(canvas.At(1, 0), White);
}

TEST(Gdi, CellHeightFollowsTheSignOfTheHeight) {
    Font cell12(12, FW_DONTCARE, FIXED_PITCH), em12(-12, FW_DONTCARE, FIXED_PITCH);
    const SIZE a = ExtentOf(cell12.handle, "W"), b = ExtentOf(em12.handle, "W");
    EXPECT_EQ(a.cy, 12);
    // Liberation Mono (what Courier New resolves to) has ascent + descent of 1.133 em.
    EXPECT_EQ(b.cy, 14);
    EXPECT_GT(b.cx, a.cx);
    EXPECT_EQ(ExtentOf(cell12.handle, "WWWii").cx, 5 * a.cx);  // monospace: count times the cell width
    EXPECT_EQ(ExtentOf(cell12.handle, "").cx, 0);

    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetTextExtent(display, "W", 1).cy, 16);  // the default font of a context
    DeleteDC(display);
}

TEST(Gdi, BoldFaceHasTheSameCellAndMoreInk) {
    for (int height : {12, 16}) {
        Font normal(height, FW_DONTCARE, FIXED_PITCH), bold(height, FW_BOLD, DEFAULT_PITCH);
        const SIZE cell = ExtentOf(normal.handle, "W");
        EXPECT_EQ(ExtentOf(bold.handle, "W").cx, cell.cx) << height;
        EXPECT_EQ(ExtentOf(bold.handle, "W").cy, cell.cy) << height;

        Canvas canvas(4 * cell.cx, cell.cy);
        SelectObject(canvas.dc, normal.handle);
        TextOut(canvas.dc, 0, 0, "W", 1);
        SelectObject(canvas.dc, bold.handle);
        TextOut(canvas.dc, 2 * cell.cx, 0, "W", 1);
        const int normalInk = DarkPixels(canvas.Pixels({0, 0, cell.cx, cell.cy}));
        const int boldInk = DarkPixels(canvas.Pixels({2 * cell.cx, 0, 3 * cell.cx, cell.cy}));
        EXPECT_GT(normalInk, 0) << height;
        EXPECT_GT(boldInk, normalInk) << height;
    }
}

TEST(Gdi, InvertedTextCellReadsWhiteOnBlack) {
    Font font(16, FW_DONTCARE, FIXED_PITCH);
    const SIZE cell = ExtentOf(font.handle, "W");
    Canvas canvas(3 * cell.cx, 2 * cell.cy);
    SelectObject(canvas.dc, font.handle);
    Fill(canvas.dc, {0, 0, 3 * cell.cx, 2 * cell.cy}, RGB(0, 128, 0));
    TextOut(canvas.dc, cell.cx, 0, "W", 1);  // default colours: black on white
    const RECT r{cell.cx, 0, 2 * cell.cx, cell.cy};
    const std::vector<COLORREF> before = canvas.Pixels(r);
    EXPECT_EQ(before.front(), White);
    EXPECT_GT(DarkPixels(before), 0);
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 128, 0));         // ink and background stay in the cell
    EXPECT_EQ(canvas.At(cell.cx, cell.cy), RGB(0, 128, 0));

    InvertRect(canvas.dc, &r);
    const std::vector<COLORREF> after = canvas.Pixels(r);
    for (size_t i = 0; i < after.size(); ++i) ASSERT_EQ(after[i], before[i] ^ 0xFFFFFFu) << i;
    EXPECT_EQ(after.front(), Black);
    EXPECT_EQ(DarkPixels(after), int(after.size()) - DarkPixels(before));
    EXPECT_EQ(canvas.At(0, 0), RGB(0, 128, 0));
}

TEST(Gdi, InvertingTwiceRestoresEveryPixel) {
    Font font(12, FW_DONTCARE, FIXED_PITCH);
    Canvas canvas(60, 30);
    SelectObject(canvas.dc, font.handle);
    SetTextColor(canvas.dc, RGB(0, 0, 255));
    SetBkColor(canvas.dc, RGB(255, 255, 0));
    Fill(canvas.dc, {0, 0, 60, 30}, RGB(17, 99, 201));
    TextOut(canvas.dc, 3, 5, "Ag#@", 4);  // antialiased edges give intermediate colours
    const std::vector<COLORREF> before = canvas.Pixels();
    const RECT r{1, 2, 40, 20};
    InvertRect(canvas.dc, &r);
    EXPECT_NE(canvas.Pixels(), before);
    InvertRect(canvas.dc, &r);
    EXPECT_EQ(canvas.Pixels(), before);
    // Both inversions pending at once cancel as well.
    InvertRect(canvas.dc, &r);
    InvertRect(canvas.dc, &r);
    EXPECT_EQ(canvas.Pixels(), before);
}

TEST(Gdi, ColoursAndBackgroundModes) {
    Font font(16, FW_DONTCARE, FIXED_PITCH);
    const SIZE cell = ExtentOf(font.handle, "W");
    Canvas canvas(4 * cell.cx, cell.cy);
    SelectObject(canvas.dc, font.handle);
    Fill(canvas.dc, {0, 0, 4 * cell.cx, cell.cy}, RGB(0, 200, 0));
    EXPECT_EQ(SetTextColor(canvas.dc, RGB(255, 0, 0)), Black);
    EXPECT_EQ(SetBkColor(canvas.dc, RGB(0, 0, 128)), White);
    TextOut(canvas.dc, 0, 0, "M", 1);
    EXPECT_EQ(SetBkMode(canvas.dc, TRANSPARENT), OPAQUE);
    TextOut(canvas.dc, 2 * cell.cx, 0, "M", 1);

    EXPECT_EQ(canvas.At(0, 0), RGB(0, 0, 128));
    EXPECT_EQ(canvas.At(2 * cell.cx, 0), RGB(0, 200, 0));  // transparent keeps what was there
    int red = 0;
    for (COLORREF c : canvas.Pixels({0, 0, cell.cx, cell.cy})) red += c == RGB(255, 0, 0);
    EXPECT_GT(red, 0);
}

// The bold pass draws single cells over the row that the text pass drew; the
// two must agree to the pixel.
TEST(Gdi, OneCharacterLandsOnTheCellOfTheRun) {
    Font font(12, FW_DONTCARE, FIXED_PITCH);
    const SIZE cell = ExtentOf(font.handle, "W");
    std::string row;
    for (int c = 0; c < 80; ++c) row += c % 2 ? ' ' : char('!' + c % 90);
    Canvas whole(80 * cell.cx, cell.cy), single(80 * cell.cx, cell.cy);
    SelectObject(whole.dc, font.handle);
    SelectObject(single.dc, font.handle);
    TextOut(whole.dc, 0, 0, row.data(), 80);
    for (int c = 0; c < 80; c += 2) TextOut(single.dc, c * cell.cx, 0, &row[size_t(c)], 1);
    for (int c = 0; c < 80; c += 2) {
        const RECT r{c * cell.cx, 0, (c + 1) * cell.cx, cell.cy};
        ASSERT_EQ(whole.Pixels(r), single.Pixels(r)) << "column " << c;
    }
}

// A run that starts left of the surface and ends right of it shows the same
// pixels as the middle of the run drawn whole.
TEST(Gdi, RunCutAtBothEdgesMatchesTheWholeRun) {
    Font font(16, FW_DONTCARE, FIXED_PITCH);
    const SIZE cell = ExtentOf(font.handle, "W");
    const char* text = "0123456789abcdefghijklmnopqrstuvwxyz";
    Canvas wide(36 * cell.cx, cell.cy), narrow(10 * cell.cx + 3, cell.cy);
    SelectObject(wide.dc, font.handle);
    SelectObject(narrow.dc, font.handle);
    TextOut(wide.dc, 0, 0, text, 36);
    TextOut(narrow.dc, -7 * cell.cx, 0, text, 36);
    for (int y = 0; y < cell.cy; ++y)
        for (int x = 0; x < 10 * cell.cx + 3; ++x)
            ASSERT_EQ(narrow.At(x, y), wide.At(x + 7 * cell.cx, y)) << x << "," << y;
    EXPECT_TRUE(TextOut(narrow.dc, INT32_MIN + 5, 0, text, 36));  // far outside: nothing, and no overflow
    EXPECT_TRUE(TextOut(narrow.dc, 0, INT32_MAX - 5, text, 36));
    EXPECT_EQ(headless::PendingOperations(narrow.surface), 0u);
}

// A deterministic mixture of every kind of operation, drawn once with the
// list left to collapse and once with a read after every call.
TEST(Surface, PendingListGivesTheSamePixelsAsDrawingEachCall) {
    Font normal(12, FW_DONTCARE, FIXED_PITCH), bold(12, FW_BOLD, DEFAULT_PITCH);
    constexpr int W = 120, H = 72;
    Canvas batched(W, H), eager(W, H);
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    const char* texts[] = {"Hello", "W", "gjpqy", "\xC9t\xE9", "line drawing +-+|", "\x01\x7F\x9F"};
    for (int step = 0; step < 300; ++step) {
        const int kind = next(5);
        const RECT r{next(W + 20) - 10, next(H + 20) - 10, 0, 0};
        const RECT rect{r.left, r.top, r.left + next(60), r.top + next(40)};
        const char* text = texts[next(6)];
        const int x = next(W) - 20, y = next(H) - 6;
        const COLORREF colour = RGB(next(256), next(256), next(256));
        for (Canvas* canvas : {&batched, &eager}) {
            HDC dc = canvas->dc;
            switch (kind) {
                case 0: Fill(dc, rect, colour); break;
                case 1: InvertRect(dc, &rect); break;
                case 2:
                case 3:
                    SelectObject(dc, kind == 2 ? normal.handle : bold.handle);
                    SetTextColor(dc, colour);
                    SetBkColor(dc, colour ^ 0x808080);
                    SetBkMode(dc, step % 3 ? OPAQUE : TRANSPARENT);
                    TextOut(dc, x, y, text, int(std::char_traits<char>::length(text)));
                    break;
                case 4: Fill(dc, {rect.left, rect.top, rect.left + 2 * W / 3, rect.top + H / 2}, colour); break;
            }
            if (canvas == &eager) canvas->At(0, 0);
        }
    }
    EXPECT_EQ(batched.Pixels(), eager.Pixels());
}

// The terminal repaints its whole window on every scroll: a flood of paints
// keeps the list about one paint long and ends as the last paint alone.
TEST(Surface, FullRepaintsCollapseToTheLastOne) {
    Font normal(12, FW_DONTCARE, FIXED_PITCH), bold(12, FW_BOLD, DEFAULT_PITCH);
    const SIZE cell = ExtentOf(normal.handle, "W");
    const int W = 80 * cell.cx, H = 24 * cell.cy;
    auto paint = [&](HDC dc, int frame) {
        SelectObject(dc, normal.handle);
        for (int r = 0; r < 25; ++r) {
            char row[80];
            for (int c = 0; c < 80; ++c) row[c] = char('A' + (frame + r + c) % 26);
            TextOut(dc, 0, r * cell.cy, row, 80);
        }
        SelectObject(dc, bold.handle);
        for (int r = 0; r < 24; r += 3) TextOut(dc, ((frame + r) % 80) * cell.cx, r * cell.cy, "B", 1);
        for (int r = 1; r < 24; r += 4) {
            RECT inverse{((frame * 7 + r) % 80) * cell.cx, r * cell.cy, 0, (r + 1) * cell.cy};
            inverse.right = inverse.left + cell.cx;
            InvertRect(dc, &inverse);
        }
    };
    Canvas flood(W, H), last(W, H);
    size_t longest = 0;
    for (int frame = 0; frame < 2000; ++frame) {
        paint(flood.dc, frame);
        longest = std::max(longest, headless::PendingOperations(flood.surface));
    }
    paint(last.dc, 1999);
    EXPECT_LE(longest, size_t(2 * (25 + 8 + 6)));
    EXPECT_EQ(flood.Pixels(), last.Pixels());
    EXPECT_EQ(headless::PendingOperations(flood.surface), 0u);
}

// One-character strings that continue each other, a string placed a cell
// apart (pdx), and inversions side by side join into one operation each; drawn
// at any display scale they look as the same characters drawn one by one and
// rasterised one at a time, for faces whose ink stays in its cells and for
// faces whose ink reaches into the next cell (italic).
TEST(Surface, JoinedCellsLookAsCellsDrawnOneByOne) {
    struct FaceCase {
        const char* label;
        int height, weight;
        BYTE italic;
    };
    constexpr FaceCase faces[] = {{"bold 12", 12, FW_BOLD, 0}, {"bold 16", 16, FW_BOLD, 0}, {"italic 16", 16, FW_NORMAL, 1}};
    const char* text = "W_@#%&MQ|ijl!yAVXY(){}";
    const int count = int(std::char_traits<char>::length(text));
    for (const FaceCase& face : faces) {
        HFONT font = CreateFont(face.height, 0, 0, 0, face.weight, face.italic, 0, 0, ANSI_CHARSET, 0, 0, 0,
                                FIXED_PITCH, "Courier New");
        const SIZE cell = ExtentOf(font, "W");
        for (int scale : {1, 2}) {
            Canvas joined(count * cell.cx + 5, 2 * cell.cy), eager(count * cell.cx + 5, 2 * cell.cy);
            std::vector<POLYTEXT> strings;
            for (int c = 0; c < count / 2; ++c) strings.push_back({c * cell.cx + 5, 0, 1, text + c});
            const std::vector<int> apart(size_t(count), int(cell.cx));
            strings.push_back({count / 2 * cell.cx + 5, 0, UINT(count - count / 2), text + count / 2, 0, {}, apart.data()});
            for (Canvas* canvas : {&joined, &eager}) {
                Fill(canvas->dc, {0, 0, count * cell.cx + 5, 2 * cell.cy}, RGB(200, 220, 240));
                TextOut(canvas->dc, 0, cell.cy, text, count);  // a row under the inversions
                SelectObject(canvas->dc, font);
                SetTextColor(canvas->dc, RGB(20, 40, 60));
                SetBkColor(canvas->dc, RGB(250, 250, 210));
            }
            PolyTextOut(joined.dc, strings.data(), int(strings.size()));
            for (int c = 0; c < count; c += 3) {
                const RECT r{c * cell.cx, cell.cy, std::min(c + 3, count) * cell.cx, 2 * cell.cy};
                InvertRect(joined.dc, &r);
            }
            EXPECT_LE(headless::PendingOperations(joined.surface), 4u) << face.label;  // fill, row, cells, inversions
            for (int c = 0; c < count; ++c) {
                TextOut(eager.dc, c * cell.cx + 5, 0, text + c, 1);
                RasterizeSurface(eager.surface, scale);
            }
            for (int c = 0; c < count; ++c) {
                const RECT r{c * cell.cx, cell.cy, (c + 1) * cell.cx, 2 * cell.cy};
                InvertRect(eager.dc, &r);
                RasterizeSurface(eager.surface, scale);
            }
            cairo_surface_t* a = RasterizeSurface(joined.surface, scale);
            cairo_surface_t* b = RasterizeSurface(eager.surface, scale);
            const int bytes = cairo_image_surface_get_stride(a) * cairo_image_surface_get_height(a);
            ASSERT_EQ(bytes, cairo_image_surface_get_stride(b) * cairo_image_surface_get_height(b));
            EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), size_t(bytes)), 0)
                << face.label << " at scale " << scale;
        }
        DeleteObject(font);
    }
}

// Bold strings over rows of text drawn before them, as a terminal paints its
// bold cells: those that repeat their row's characters on its cells ride with
// the rows; others (other characters, off the cells, a step that is not a
// cell's width, over two rows) stay operations of their own. Drawn in one
// PolyTextOut or one call each, they make the same operations, and the pixels
// are those of drawing each call and rasterising it before the next.
TEST(Surface, CellsOverRowsLookAsDrawnAfterThem) {
    Font normal(12, FW_DONTCARE, FIXED_PITCH), bold(12, FW_BOLD, FIXED_PITCH);
    const SIZE cell = ExtentOf(normal.handle, "W");
    const char* rows[] = {"W_@#%&MQ|ijl!yAVXY", "the quick brown fo", "(){}[]<>0123456789"};
    constexpr int Columns = 18;
    const int cw = int(cell.cx);
    std::vector<int> apart(Columns, cw), uneven(Columns, cw);
    uneven[3] = cw + 1;  // the fifth character of a string starts a pixel past its cell
    struct String {
        int x, y, row, first, count;  // at (x, y), `count` characters of rows[row] from `first`
        bool uneven;
    };
    const String strings[] = {{0, 0, 0, 0, 3, false},     {5 * cw, 0, 0, 5, 4, false},   // its row's own characters
                              {0, 2, 2, 0, 3, true},                                     // the steps it has are cells
                              {9 * cw, 2, 2, 9, 5, true},                                // four cells, one off
                              {2 * cw, 1, 2, 2, 3, false}, {7 * cw, 1, 1, 9, 2, false},  // other characters
                              {3 * cw, 1, 1, 3, 2, false},  // its row's own, over other characters drawn since
                              {cw / 2, 2, 2, 0, 2, false}};                              // off the cells
    enum class Mode { OneCall, CallEach, Eager };
    auto draw = [&](Canvas& canvas, Mode mode) {
        SetBkColor(canvas.dc, RGB(250, 250, 210));
        SelectObject(canvas.dc, normal.handle);
        for (int r = 0; r < 3; ++r) TextOut(canvas.dc, 0, r * cell.cy, rows[r], Columns);
        SelectObject(canvas.dc, bold.handle);
        std::vector<POLYTEXT> all;
        for (const String& t : strings)
            all.push_back({t.x, t.y * int(cell.cy), UINT(t.count), rows[t.row] + t.first, 0, {},
                           (t.uneven ? uneven : apart).data()});
        if (mode == Mode::OneCall) PolyTextOut(canvas.dc, all.data(), int(all.size()));
        for (const POLYTEXT& string : all) {
            if (mode == Mode::OneCall) break;
            PolyTextOut(canvas.dc, &string, 1);
            if (mode == Mode::Eager) canvas.At(0, 0);
        }
        TextOut(canvas.dc, 3 * cell.cx, cell.cy + 3, "Q", 1);  // across two rows
    };
    Canvas oneCall(Columns * cell.cx, 3 * cell.cy), callEach(Columns * cell.cx, 3 * cell.cy),
        eager(Columns * cell.cx, 3 * cell.cy);
    draw(oneCall, Mode::OneCall);
    draw(callEach, Mode::CallEach);
    // rows with 4 strings and 4 cells of a fifth; the cell off; 2 strings; 1 over them; 1 off and 1 across
    EXPECT_LE(headless::PendingOperations(callEach.surface), 6u);
    EXPECT_EQ(headless::PendingOperations(oneCall.surface), headless::PendingOperations(callEach.surface));
    draw(eager, Mode::Eager);
    EXPECT_EQ(oneCall.Pixels(), eager.Pixels());
    EXPECT_EQ(callEach.Pixels(), eager.Pixels());
}

// A paint's context draws inside its update region only, also when its cells
// join one run: pixels inside the clip are those of the unclipped drawing,
// pixels outside keep what was there (a clip starting mid-row and mid-cell).
TEST(Surface, ClippedContextKeepsJoinedCellsInsideTheClip) {
    Font font(16, FW_BOLD, FIXED_PITCH);
    const SIZE cell = ExtentOf(font.handle, "W");
    const char* text = "W_@#%&MQ|ijl";
    const int count = int(std::char_traits<char>::length(text));
    const RECT all{0, 0, count * cell.cx, cell.cy + 4};
    const RECT clips[] = {{3 * cell.cx + cell.cx / 2, 0, 8 * cell.cx, cell.cy},  // whole rows, cut across
                          {3 * cell.cx + cell.cx / 2, 2, 8 * cell.cx, cell.cy}}; // cut above as well
    for (const RECT& clip : clips) {
        Canvas clipped(all.right, all.bottom), plain(all.right, all.bottom);
        for (Canvas* canvas : {&clipped, &plain}) {
            Fill(canvas->dc, all, RGB(200, 220, 240));
            if (canvas == &clipped) ClipSurfaceDC(canvas->dc, clip);
            SelectObject(canvas->dc, font.handle);
            SetBkColor(canvas->dc, RGB(250, 250, 210));
            for (int c = 0; c < count; ++c) TextOut(canvas->dc, c * cell.cx, 0, text + c, 1);
        }
        for (int y = 0; y < all.bottom; ++y)
            for (int x = 0; x < all.right; ++x) {
                const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                ASSERT_EQ(clipped.At(x, y), inside ? plain.At(x, y) : RGB(200, 220, 240))
                    << x << "," << y << " with the clip from row " << clip.top;
            }
    }
}

TEST(Surface, RasterisesAtTheDisplayScale) {
    Canvas canvas(8, 6);
    Fill(canvas.dc, {1, 1, 3, 2}, RGB(10, 20, 30));
    const uint64_t generation = SurfaceGeneration(canvas.surface);
    cairo_surface_t* image = RasterizeSurface(canvas.surface, 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(image), 16);
    EXPECT_EQ(cairo_image_surface_get_height(image), 12);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    auto device = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF; };
    EXPECT_EQ(device(2, 2), 0x0A141Eu);
    EXPECT_EQ(device(5, 3), 0x0A141Eu);
    EXPECT_EQ(device(6, 2), 0xFFFFFFu);
    EXPECT_EQ(device(2, 4), 0xFFFFFFu);
    EXPECT_EQ(canvas.At(2, 1), RGB(10, 20, 30));  // logical geometry is unchanged
    InvertRect(canvas.dc, nullptr);
    EXPECT_EQ(SurfaceGeneration(canvas.surface), generation);
    RECT r{0, 0, 1, 1};
    InvertRect(canvas.dc, &r);
    EXPECT_GT(SurfaceGeneration(canvas.surface), generation);
}

TEST(Gdi, ObjectsAndSelection) {
    Canvas canvas(40, 20);
    HFONT font = CreateFont(12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier New");
    HGDIOBJ original = SelectObject(canvas.dc, font);
    ASSERT_NE(original, nullptr);  // the context's default font
    EXPECT_EQ(SelectObject(canvas.dc, original), font);
    SelectObject(canvas.dc, font);
    // Deleting a selected font leaves the context drawing with it until it is deselected.
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_TRUE(TextOut(canvas.dc, 0, 0, "W", 1));
    EXPECT_EQ(GetTextExtent(canvas.dc, "W", 1).cy, 12);
    EXPECT_EQ(SelectObject(canvas.dc, original), font);
    EXPECT_EQ(GetTextExtent(canvas.dc, "W", 1).cy, 16);
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
    const RECT corner{0, 0, 1, 1};
    EXPECT_EQ(FillRect(canvas.dc, &corner, HBRUSH(GetStockObject(WHITE_BRUSH))), 1);
    EXPECT_FALSE(TextOut(nullptr, 0, 0, "W", 1));
    EXPECT_EQ(GetTextExtent(nullptr, "W", 1).cy, 0);
}

TEST(Gdi, DisplayContextMeasuresAndDrawsNowhere) {
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(display, nullptr);
    struct Cap {
        int index, value;
    };
    for (Cap cap : {Cap{HORZRES, 1280}, Cap{VERTRES, 1024}, Cap{LOGPIXELSX, 96}, Cap{LOGPIXELSY, 96}})
        EXPECT_EQ(GetDeviceCaps(display, cap.index), cap.value) << cap.index;
    EXPECT_TRUE(TextOut(display, 0, 0, "W", 1));
    RECT r{0, 0, 10, 10};
    EXPECT_TRUE(InvertRect(display, &r));
    EXPECT_TRUE(DeleteDC(display));
    EXPECT_EQ(CreateDC("NOSUCHDRIVER", nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
