// Print screen and print capture.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/gdi.h"
#include "platform/user.h"

struct PrintCapture {
    uint16_t active = 0;               // 1 while a capture runs
    std::FILE* spool = nullptr;        // the capture spool, a temporary file
    uint32_t lineCount = 0;            // calls of CaptureLine since the start
    HWND captureDialog = nullptr;
    DLGPROC dialogProc = nullptr;
    HDC printerDC = nullptr;
    int16_t lineHeight = 0;
    int16_t pageHeight = 0;
    int16_t y = 0;
    uint16_t busy = 0;
};
extern PrintCapture printCapture;

struct PrintingState {
    uint16_t abortFlag = 0;
    uint16_t doneFlag = 0;
    HWND printingDialog = nullptr;
    PRINTDLG printDialog;
};
extern PrintingState printing;

void PreparePrintDialog(HWND owner);
void PrintScreen(HWND window, int firstLine, int lineCount);
void StartPrintCapture(HWND window);
void CaptureLine(std::FILE* spool, const char* line, int count);
