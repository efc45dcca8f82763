#include "print/print.h"

void PreparePrintDialog(HWND owner) {
    printing.printDialog = {};
    printing.printDialog.lStructSize = 52;
    printing.printDialog.hwndOwner = owner;
    printing.printDialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
    printing.printDialog.nCopies = 1;
}

void PrintScreen(HWND, int, int) {}

void StartPrintCapture(HWND) {}
