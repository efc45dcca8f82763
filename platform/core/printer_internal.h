// Internal: printers chosen in the Print dialog, and the printer side of device
// contexts. A backend's Print dialog describes the chosen printer and paper as a
// PrinterSetup; a printer context draws each page with cairo into a PDF or
// PostScript spool file and hands the finished file to the setup's `submit`.
// The print system tells how the job ended through a JobReport, usually later.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/gdi.h"

struct FontFace;
struct PrinterContext;

enum class SpoolFormat : uint8_t { Pdf, PostScript };

// The paper, resolution and spool format of a printer: what a device-mode block carries.
struct PrinterPaper {
    double paperWidth = 595.28;   // points, as the paper lies (A4 portrait)
    double paperHeight = 841.89;
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;  // points outside the printable area
    int dpiX = 300, dpiY = 300;   // device units per inch
    SpoolFormat format = SpoolFormat::Pdf;
};

// How a submitted job ended: called once, with the print system's reason when
// it was not printed.
using JobReport = std::function<void(bool printed, const std::string& reason)>;

struct PrinterSetup : PrinterPaper {
    std::string device;  // the printer's name (DEVNAMES device)
    std::string output;  // where it prints (DEVNAMES output): a queue, a file
    // Takes a finished spool file with the job name and hands it to the printer;
    // the file is moved or deleted either way. The outcome goes to `report`,
    // during the call or later from the main context, as the print system tells it.
    std::function<void(const std::string& spoolFile, const std::string& jobName, JobReport report)> submit;
};

// Finishes a Print dialog that the user confirmed with `setup`: remembers the
// printer under its device name (for CreateDC), puts new device-names and
// device-mode blocks into the record (freeing the ones it held) and, with
// PD_RETURNDC, a printer context. FALSE when a block or the context cannot be made.
BOOL CompletePrintDlg(PRINTDLG* record, PrinterSetup setup);
// Forgets every remembered printer (tests).
void ResetPrinters();
// Moves a finished spool file to `to` (also across file systems); false when it
// could not, and the spool is gone either way.
bool MoveSpoolFile(const std::string& from, const std::string& to);

// ---- Used by the device-context code (gdi.cpp) ----
// CreateDC for any driver but "DISPLAY": a printer remembered under `device`,
// with the paper and resolution of a device-mode block from CompletePrintDlg.
HDC CreatePrinterDC(const char* driver, const char* device, const char* output, const void* deviceMode);
// A new device context drawing through `printer`, which it owns (gdi.cpp).
HDC NewPrinterDC(PrinterContext* printer);
// The printer of a live printer context, else null (gdi.cpp).
PrinterContext* PrinterOf(HDC dc);
// Throws away an open document; called by DeleteDC before the context goes.
void DestroyPrinterContext(PrinterContext* printer);
int PrinterDeviceCaps(const PrinterContext* printer, int index);
// The face a printer context draws in while no font is selected.
const FontFace* PrinterDefaultFont(const PrinterContext* printer);
// Text and fills on the current page, in device units.
BOOL PrinterTextOut(HDC dc, int x, int y, std::span<const unsigned char> text, const FontFace* font);
void PrinterFill(HDC dc, const RECT& rect, COLORREF colour);
