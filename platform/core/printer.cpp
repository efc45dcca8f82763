// Printer device contexts and the Print dialog's result. A document is drawn
// with cairo into a PDF or PostScript spool file, page by page, in the device
// units of the chosen printer and paper; EndDoc hands the finished file to the
// printer and waits for the print system's word on the job, AbortDoc and an
// abort throw it away. The window surfaces are not involved: a printer context
// draws straight onto its spool.
#include <cairo-pdf.h>
#include <cairo-ps.h>
#include <cairo.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/core/choosers.h"
#include "platform/core/dc_internal.h"
#include "platform/core/printer_internal.h"
#include "platform/core/window_internal.h"
#include "platform/kernel.h"

namespace {

constexpr double PointsPerInch = 72;
constexpr double DefaultFontPoints = 10;  // the default face at 12 characters an inch, as a printer's Courier
constexpr const char* DefaultFace = "Courier New";
constexpr int FittingColumns = 80;    // a line this long fits the printable width in the default face
constexpr int AbortCheckRuns = 4;     // text runs drawn between two calls of the abort procedure
constexpr uint32_t PrinterModeTag = 0x5056524F;  // "ORVP"
constexpr COLORREF Paper = RGB(255, 255, 255);

// What the device-mode block of a chosen printer holds: its paper and resolution.
struct PrinterMode {
    uint32_t tag = PrinterModeTag;
    PrinterPaper paper;
};

enum class DocState : uint8_t { None, Open, Failed };

// What the print system has said about a submitted job; shared with its report,
// which may come after EndDoc has stopped waiting.
struct JobOutcome {
    bool known = false;
    bool printed = false;
    std::string reason;
};

std::vector<PrinterSetup> printers;  // chosen in the Print dialog, found by device name
int lastJob = 0;

// The printer remembered under `device`; names compare without regard to case.
PrinterSetup* FindPrinter(const char* device) {
    for (PrinterSetup& printer : printers)
        if (strcasecmp(printer.device.c_str(), device) == 0) return &printer;
    return nullptr;
}

const char* DriverName(SpoolFormat format) { return format == SpoolFormat::Pdf ? "PDF" : "PostScript"; }

std::string Latin1ToUtf8(const std::string& text) {
    std::string utf8;
    for (char c : text) AppendUtf8(utf8, static_cast<unsigned char>(c));
    return utf8;
}

// A setup that describes a page: positive resolution, a printable area left.
bool Usable(const PrinterSetup& s) {
    return s.dpiX > 0 && s.dpiY > 0 && s.marginLeft >= 0 && s.marginTop >= 0 && s.marginRight >= 0 &&
           s.marginBottom >= 0 && s.paperWidth - s.marginLeft - s.marginRight >= 1 &&
           s.paperHeight - s.marginTop - s.marginBottom >= 1;
}

const FontFace* MonospaceFace(int emSize) {
    LOGFONT font;
    font.lfHeight = -std::max(emSize, 1);
    font.lfPitchAndFamily = FIXED_PITCH;
    std::strcpy(font.lfFaceName, DefaultFace);
    return ResolveFont(font);
}

// The default face at its size, made smaller where a line would not fit the width.
const FontFace* DefaultPrinterFace(int dpi, int width) {
    int em = int(std::lround(DefaultFontPoints * dpi / PointsPerInch));
    const FontFace* face = MonospaceFace(em);
    while (em > 1 && int64_t(face->cellWidth) * FittingColumns > width) {
        const int64_t scaled = int64_t(em) * width / (int64_t(face->cellWidth) * FittingColumns);
        em = int(std::clamp<int64_t>(scaled, 1, em - 1));
        face = MonospaceFace(em);
    }
    return face;
}

}  // namespace

struct PrinterContext {
    PrinterSetup setup;
    int width = 0, height = 0;  // the printable area in device units
    const FontFace* font = nullptr;  // while no font is selected
    ABORTPROC abortProc = nullptr;
    bool inAbortProc = false;
    DocState state = DocState::None;
    int failure = SP_ERROR;  // what the calls on a failed document return
    std::string jobName;
    std::string outputFile;  // DOCINFO's output file: the document goes there instead
    std::string spoolFile;
    cairo_surface_t* spool = nullptr;
    cairo_t* cr = nullptr;
    bool pageOpen = false;
    int runsSinceCheck = 0;
    // Scratch for one run of text
    std::vector<cairo_glyph_t> glyphs;
    std::vector<cairo_text_cluster_t> clusters;
    std::string utf8;
};

namespace {

void SetSource(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// Closes and deletes the spool of the open document, if any.
void DiscardSpool(PrinterContext* p) {
    if (p->cr) cairo_destroy(p->cr);
    if (p->spool) {
        cairo_surface_finish(p->spool);
        cairo_surface_destroy(p->spool);
    }
    p->cr = nullptr;
    p->spool = nullptr;
    if (!p->spoolFile.empty()) g_remove(p->spoolFile.c_str());
    p->spoolFile.clear();
    p->pageOpen = false;
}

// The document is gone; every later call on it fails with `code` until EndDoc or AbortDoc.
void FailDocument(PrinterContext* p, int code) {
    DiscardSpool(p);
    p->state = DocState::Failed;
    p->failure = code;
}

// Opens the document's spool; on failure the caller discards what was made.
bool OpenSpool(PrinterContext* p) {
    const bool pdf = p->setup.format == SpoolFormat::Pdf;
    gchar* path = nullptr;
    GError* error = nullptr;
    const int fd = g_file_open_tmp(pdf ? "orvandale-print-XXXXXX.pdf" : "orvandale-print-XXXXXX.ps", &path, &error);
    if (fd < 0) {
        g_clear_error(&error);
        return false;
    }
    g_close(fd, nullptr);
    p->spoolFile = path;
    g_free(path);

    const PrinterSetup& s = p->setup;
    p->spool = pdf ? cairo_pdf_surface_create(p->spoolFile.c_str(), s.paperWidth, s.paperHeight)
                   : cairo_ps_surface_create(p->spoolFile.c_str(), s.paperWidth, s.paperHeight);
    if (cairo_surface_status(p->spool) != CAIRO_STATUS_SUCCESS) return false;
    const std::string title = Latin1ToUtf8(p->jobName);
    if (pdf) {
        cairo_pdf_surface_set_metadata(p->spool, CAIRO_PDF_METADATA_TITLE, title.c_str());
        cairo_pdf_surface_set_metadata(p->spool, CAIRO_PDF_METADATA_CREATOR, "Orvandale");
    } else {
        std::string comment = "%%Title: " + title;
        std::replace_if(comment.begin(), comment.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        cairo_ps_surface_dsc_comment(p->spool, comment.c_str());
    }
    // Device units from the printable area's corner, nothing drawn outside it.
    p->cr = cairo_create(p->spool);
    cairo_translate(p->cr, s.marginLeft, s.marginTop);
    cairo_scale(p->cr, PointsPerInch / s.dpiX, PointsPerInch / s.dpiY);
    cairo_rectangle(p->cr, 0, 0, p->width, p->height);
    cairo_clip(p->cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(p->cr, options);
    cairo_font_options_destroy(options);
    return cairo_status(p->cr) == CAIRO_STATUS_SUCCESS;
}

// Calls the abort procedure; false when it asked to stop, and the document is then gone.
bool ContinuePrinting(HDC dc, PrinterContext* p) {
    if (!p->abortProc || p->inAbortProc) return true;
    p->inAbortProc = true;
    const BOOL go = p->abortProc(dc, 0);
    p->inAbortProc = false;
    if (go) return true;
    if (p->state == DocState::Open) FailDocument(p, SP_APPABORT);
    return false;
}

// Waits for the print system's word on a submitted job, dispatching messages
// as every modal call does. An installed abort procedure sees them first and
// may stop the wait (the print system need not answer soon); a WM_QUIT stops
// it too and stays for the message loop. False when it stopped without an outcome.
bool AwaitOutcome(HDC dc, const JobOutcome& outcome) {
    const PrinterContext* p = PrinterOf(dc);
    if (!p || !p->abortProc) return core::RunModalLoop(outcome.known) || outcome.known;
    MSG msg;
    while (!outcome.known) {
        PrinterContext* live = PrinterOf(dc);
        if (!live || !ContinuePrinting(dc, live) || outcome.known) break;
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            core::WaitForMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return outcome.known;
}

PrinterContext* OpenDocument(HDC dc) {
    PrinterContext* p = PrinterOf(dc);
    return p && p->state == DocState::Open ? p : nullptr;
}

int FailureOf(HDC dc) {
    const PrinterContext* p = PrinterOf(dc);
    return p && p->state == DocState::Failed ? p->failure : SP_ERROR;
}

bool SpoolFailed(PrinterContext* p) {
    if (cairo_status(p->cr) == CAIRO_STATUS_SUCCESS) return false;
    FailDocument(p, SP_ERROR);
    return true;
}

HGLOBAL NewDevNames(const char* driver, const std::string& device, const std::string& output) {
    const size_t driverLength = std::strlen(driver) + 1;
    const size_t size = sizeof(DEVNAMES) + driverLength + device.size() + 1 + output.size() + 1;
    if (size > 0xFFFF) return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, DWORD(size));
    auto* names = static_cast<DEVNAMES*>(GlobalLock(block));
    if (!names) return block;
    char* base = reinterpret_cast<char*>(names);
    names->wDriverOffset = WORD(sizeof(DEVNAMES));
    names->wDeviceOffset = WORD(names->wDriverOffset + driverLength);
    names->wOutputOffset = WORD(names->wDeviceOffset + device.size() + 1);
    std::memcpy(base + names->wDriverOffset, driver, driverLength);
    std::memcpy(base + names->wDeviceOffset, device.c_str(), device.size() + 1);
    std::memcpy(base + names->wOutputOffset, output.c_str(), output.size() + 1);
    GlobalUnlock(block);
    return block;
}

HGLOBAL NewDevMode(const PrinterSetup& s) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(PrinterMode));
    if (void* data = GlobalLock(block)) {
        PrinterMode mode;
        mode.paper = s;
        std::memcpy(data, &mode, sizeof mode);
        GlobalUnlock(block);
    }
    return block;
}

// The paper and resolution of a device-mode block made by NewDevMode.
void ApplyDevMode(PrinterSetup& s, const void* deviceMode) {
    const HGLOBAL block = GlobalHandle(deviceMode);
    if (!block || GlobalSize(block) < sizeof(PrinterMode)) return;
    PrinterMode mode;
    std::memcpy(&mode, deviceMode, sizeof mode);
    if (mode.tag != PrinterModeTag) return;
    PrinterSetup changed = s;
    static_cast<PrinterPaper&>(changed) = mode.paper;
    changed.format = mode.paper.format == SpoolFormat::PostScript ? SpoolFormat::PostScript : SpoolFormat::Pdf;
    if (Usable(changed)) s = changed;
}

void FreeBlock(HGLOBAL& block) {
    if (block) GlobalFree(block);
    block = nullptr;
}

}  // namespace

// ---- The Print dialog ----

BOOL PrintDlg(PRINTDLG* record) { return RunChooser(record, chooserHooks.printDlg); }

BOOL CompletePrintDlg(PRINTDLG* record, PrinterSetup setup) {
    if (!record || !Usable(setup)) return FALSE;
    if (PrinterSetup* known = FindPrinter(setup.device.c_str()))
        *known = setup;
    else
        printers.push_back(setup);

    FreeBlock(record->hDevNames);
    FreeBlock(record->hDevMode);
    record->hDC = nullptr;
    const char* driver = DriverName(setup.format);
    record->hDevNames = NewDevNames(driver, setup.device, setup.output);
    record->hDevMode = NewDevMode(setup);
    void* mode = GlobalLock(record->hDevMode);
    const bool blocks = GlobalLock(record->hDevNames) && mode;
    if (blocks && (record->Flags & PD_RETURNDC))
        record->hDC = CreatePrinterDC(driver, setup.device.c_str(), setup.output.c_str(), mode);
    GlobalUnlock(record->hDevMode);
    GlobalUnlock(record->hDevNames);
    if (!blocks || ((record->Flags & PD_RETURNDC) && !record->hDC)) {
        FreeBlock(record->hDevNames);
        FreeBlock(record->hDevMode);
        return FALSE;
    }
    return TRUE;
}

void ResetPrinters() { printers.clear(); }

bool MoveSpoolFile(const std::string& from, const std::string& to) {
    if (g_rename(from.c_str(), to.c_str()) == 0) return true;
    // Another file system: copy, then drop the spool.
    gchar* contents = nullptr;
    gsize length = 0;
    const bool copied = g_file_get_contents(from.c_str(), &contents, &length, nullptr) &&
                        g_file_set_contents(to.c_str(), contents, gssize(length), nullptr);
    g_free(contents);
    g_remove(from.c_str());
    return copied;
}

// ---- Printer contexts ----

HDC CreatePrinterDC(const char*, const char* device, const char*, const void* deviceMode) {
    if (!device) return nullptr;
    const PrinterSetup* known = FindPrinter(device);
    if (!known) return nullptr;
    auto* p = new PrinterContext;
    p->setup = *known;
    if (deviceMode) ApplyDevMode(p->setup, deviceMode);
    const PrinterSetup& s = p->setup;
    p->width = std::max(1, int(std::lround((s.paperWidth - s.marginLeft - s.marginRight) * s.dpiX / PointsPerInch)));
    p->height = std::max(1, int(std::lround((s.paperHeight - s.marginTop - s.marginBottom) * s.dpiY / PointsPerInch)));
    p->font = DefaultPrinterFace(s.dpiX, p->width);
    return NewPrinterDC(p);
}

void DestroyPrinterContext(PrinterContext* p) {
    DiscardSpool(p);
    delete p;
}

int PrinterDeviceCaps(const PrinterContext* p, int index) {
    switch (index) {
        case HORZRES: return p->width;
        case VERTRES: return p->height;
        case LOGPIXELSX: return p->setup.dpiX;
        case LOGPIXELSY: return p->setup.dpiY;
        default: return 0;
    }
}

const FontFace* PrinterDefaultFont(const PrinterContext* p) { return p->font; }

int SetAbortProc(HDC dc, ABORTPROC proc) {
    PrinterContext* p = PrinterOf(dc);
    if (!p) return SP_ERROR;
    p->abortProc = proc;
    return 1;
}

int StartDoc(HDC dc, const DOCINFO* info) {
    PrinterContext* p = PrinterOf(dc);
    if (!p || !info || p->state == DocState::Open) return SP_ERROR;
    p->jobName = info->lpszDocName ? info->lpszDocName : "";
    p->outputFile = info->lpszOutput ? info->lpszOutput : "";
    p->state = DocState::None;
    if (!OpenSpool(p)) {
        DiscardSpool(p);
        return SP_ERROR;
    }
    p->state = DocState::Open;
    p->runsSinceCheck = 0;
    return ++lastJob;
}

int StartPage(HDC dc) {
    PrinterContext* p = OpenDocument(dc);
    if (!p) return FailureOf(dc);
    p->pageOpen = true;
    return 1;
}

int EndPage(HDC dc) {
    PrinterContext* p = OpenDocument(dc);
    if (!p) return FailureOf(dc);
    if (!p->pageOpen) return SP_ERROR;
    cairo_show_page(p->cr);
    p->pageOpen = false;
    if (SpoolFailed(p)) return SP_ERROR;
    return ContinuePrinting(dc, p) ? 1 : SP_APPABORT;
}

int EndDoc(HDC dc) {
    PrinterContext* p = PrinterOf(dc);
    if (!p) return SP_ERROR;
    if (p->state != DocState::Open) {
        const int result = p->state == DocState::Failed ? p->failure : SP_ERROR;
        p->state = DocState::None;
        return result;
    }
    if (p->pageOpen) cairo_show_page(p->cr);
    cairo_destroy(p->cr);
    p->cr = nullptr;
    cairo_surface_finish(p->spool);
    const bool written = cairo_surface_status(p->spool) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(p->spool);
    p->spool = nullptr;
    p->pageOpen = false;
    p->state = DocState::None;
    const std::string file = std::move(p->spoolFile);
    p->spoolFile.clear();
    if (!written) {
        g_remove(file.c_str());
        return SP_ERROR;
    }
    if (!p->outputFile.empty()) return MoveSpoolFile(file, p->outputFile) ? 1 : SP_ERROR;
    if (!p->setup.submit) {
        g_remove(file.c_str());
        return SP_ERROR;
    }
    const std::string jobName = p->jobName;
    auto outcome = std::make_shared<JobOutcome>();
    p->setup.submit(file, jobName, [outcome](bool printed, const std::string& reason) {
        if (outcome->known) return;
        *outcome = {true, printed, reason};
        core::WakeModalLoop();
    });
    if (!AwaitOutcome(dc, *outcome)) return SP_ERROR;
    if (outcome->printed) return 1;
    // The program may show no message of its own (print capture): the reason goes to standard error.
    std::fprintf(stderr, "orvandale: the print job \"%s\" failed: %s\n", jobName.c_str(), outcome->reason.c_str());
    return SP_ERROR;
}

int AbortDoc(HDC dc) {
    PrinterContext* p = PrinterOf(dc);
    if (!p || p->state == DocState::None) return SP_ERROR;
    DiscardSpool(p);
    p->state = DocState::None;
    return 1;
}

BOOL PrinterTextOut(HDC dc, int x, int y, std::span<const unsigned char> text, const FontFace* font) {
    PrinterContext* p = OpenDocument(dc);
    if (!p) return FALSE;
    if (++p->runsSinceCheck >= AbortCheckRuns) {
        p->runsSinceCheck = 0;
        if (!ContinuePrinting(dc, p)) return FALSE;
    }
    p->pageOpen = true;
    if (text.empty()) return TRUE;
    cairo_t* cr = p->cr;
    if (dc->bkMode == OPAQUE && dc->bkColour != Paper) {
        SetSource(cr, dc->bkColour);
        cairo_rectangle(cr, x, y, TextWidth(font, text), font->cellHeight);
        cairo_fill(cr);
    }
    // Each byte at its own advance, so the page shows what GetTextExtent measured;
    // the text goes with the glyphs, so the document can be searched and copied.
    p->glyphs.clear();
    p->clusters.clear();
    p->utf8.clear();
    double pen = x;
    const double baseline = y + font->ascent;
    for (unsigned char byte : text) {
        const FontGlyph& glyph = font->glyphs[byte];
        if (glyph.drawn) {
            const size_t before = p->utf8.size();
            AppendUtf8(p->utf8, byte);
            p->glyphs.push_back({glyph.index, pen, baseline});
            p->clusters.push_back({int(p->utf8.size() - before), 1});
        }
        pen += glyph.advance;
    }
    if (p->glyphs.empty()) return TRUE;
    cairo_set_font_face(cr, font->face);
    cairo_set_font_size(cr, font->emSize);
    SetSource(cr, dc->textColour);
    cairo_show_text_glyphs(cr, p->utf8.data(), int(p->utf8.size()), p->glyphs.data(), int(p->glyphs.size()),
                           p->clusters.data(), int(p->clusters.size()), cairo_text_cluster_flags_t(0));
    return SpoolFailed(p) ? FALSE : TRUE;
}

void PrinterFill(HDC dc, const RECT& rect, COLORREF colour) {
    PrinterContext* p = OpenDocument(dc);
    if (!p || rect.right <= rect.left || rect.bottom <= rect.top) return;
    p->pageOpen = true;
    SetSource(p->cr, colour);
    cairo_rectangle(p->cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    cairo_fill(p->cr);
    SpoolFailed(p);
}
