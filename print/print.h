// Print screen and print capture.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/gdi.h"
#include "platform/user.h"

struct PrintCapture {
    uint16_t active = 0;               // 1 from the start of a capture until it ends
    std::FILE* spool = nullptr;        // the capture spool: a temporary file, gone when closed
    uint32_t lineCount = 0;            // calls of CaptureLine since the start, with Done's empty line
    HWND captureDialog = nullptr;      // the modeless "printcapture" dialog
    DLGPROC dialogProc = nullptr;      // procedure instance of PRINTDLGPROC
    HDC printerDC = nullptr;           // only while the captured lines are printed
    int16_t lineHeight = 0;            // device units: the height of "CC" in the default font
    int16_t pageHeight = 0;            // device units: VERTRES
    int16_t y = 0;                     // top of the next line on the current page
    uint16_t busy = 0;                 // set while one line is drawn: a nested line is not drawn
    uint16_t printingLines = 0;        // set from Done until the lines are printed: lines scrolling meanwhile are dropped
};
extern PrintCapture printCapture;

struct PrintingState {
    uint16_t abortFlag = 0;            // button 101 ("Cancel", "Abort") was pressed
    uint16_t doneFlag = 0;             // button 100 ("Done") was pressed
    HWND printingDialog = nullptr;     // the modeless "print" dialog while a print screen runs
    PRINTDLG printDialog;              // the Print dialog's record, prepared before each use
};
extern PrintingState printing;

void PreparePrintDialog(HWND owner);
// Shows the Print dialog; the printer context chosen, or null.
HDC GetPrinterDC();
void PrintScreen(HWND window, int firstLine, int lineCount);
void StartPrintCapture(HWND window);
void CaptureLine(std::FILE* spool, const char* line, int count);
// The dialog procedure of the "print" and "printcapture" dialogs.
BOOL PRINTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The abort procedure of print screen. It has a namespace of its own because
// the layer's type of an abort procedure bears the same name.
namespace print {
BOOL ABORTPROC(HDC dc, int code);
}
