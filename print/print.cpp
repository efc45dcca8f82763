// Print screen and print capture. Print screen draws the 24 lines the terminal
// window shows on the chosen printer while the "print" dialog offers Cancel;
// print capture collects every line that scrolls off into a spool file while
// the "printcapture" dialog is up, and prints them all at Done.
#include "print/print.h"

#include <algorithm>

#include "platform/kernel.h"
#include "resources/ids.h"
#include "shell/app.h"
#include "terminal/screen.h"

// Both jobs report through flags rather than calls: the dialog procedure raises doneFlag or
// abortFlag in `printing`, and the code that prints or captures tests them at its next step.
// `printCapture` holds what must outlive a single call while lines are collected: the dialog, its
// procedure, the spool and the page position.
PrintCapture printCapture;
PrintingState printing;

namespace {

constexpr int JobNameRoom = 32;  // 31 characters and a terminating zero
constexpr int DocInfoSize = 10;
constexpr int SpoolRecordRoom = 100;  // a read of at most 99 characters

int LineHeight(HDC dc) { return GetTextExtent(dc, "CC", 2).cy; }

// The lines from `firstLine` on, one page after another; true when EndDoc succeeded.
bool PrintLines(HDC dc, const char* jobName, int firstLine, int lineCount) {
    DOCINFO info{DocInfoSize, jobName, nullptr};
    // Lines outside the buffer do not exist and are not printed.
    const int lastLine = std::min(firstLine + lineCount, BufferLines);
    firstLine = std::max(firstLine, 0);
    if (StartDoc(dc, &info) < 0) return false;
    const int lineHeight = LineHeight(dc), pageHeight = GetDeviceCaps(dc, VERTRES);
    StartPage(dc);
    int y = 0;
    for (int line = firstLine; line < lastLine; ++line) {
        // A line that would cross the bottom edge goes to the next page. With lineHeight 50 and
        // pageHeight 120, lines land at y 0 and 50; at 100 the sum is 150, so a new page starts.
        if (y + lineHeight > pageHeight) {
            if (EndPage(dc) < 0 || printing.abortFlag) {
                AbortDoc(dc);
                return false;
            }
            y = 0;
            StartPage(dc);
        }
        TextOut(dc, 0, y, reinterpret_cast<const char*>(LineChars(line)), ScreenColumns);
        if (printing.abortFlag) {
            AbortDoc(dc);
            return false;
        }
        y += lineHeight;
    }
    EndPage(dc);
    if (EndDoc(dc) >= 0) return true;
    MessageBox(nullptr, "end doc problem", "", MB_OK);
    AbortDoc(dc);
    return false;
}

bool PrintScreenToPrinter(HWND window, const char* jobName, int firstLine, int lineCount, ::ABORTPROC abortProc,
                          DLGPROC dialogProc) {
    HDC dc = GetPrinterDC();
    if (!dc) return false;
    bool success = false;
    // The terminal window takes no input while the job runs, because the abort procedure
    // dispatches messages in the middle of printing.
    EnableWindow(window, FALSE);
    printing.printingDialog = CreateDialog(app.appInstance, "print", window, dialogProc);
    if (printing.printingDialog) {
        ShowWindow(printing.printingDialog, SW_SHOW);
        UpdateWindow(printing.printingDialog);
        if (SetAbortProc(dc, abortProc) >= 0) success = PrintLines(dc, jobName, firstLine, lineCount);
    }
    // Enabled before the dialog is destroyed: the system does not activate a disabled window, so
    // the other order could pass activation to another program.
    EnableWindow(window, TRUE);
    if (printing.printingDialog) DestroyWindow(printing.printingDialog);
    printing.printingDialog = nullptr;
    DeleteDC(dc);
    return success;
}

void EndCapture() {
    // Cleared first, so that code reached through messages during DestroyWindow already sees no
    // capture. The procedure is freed after the window that uses it is gone.
    printCapture.active = 0;
    if (printCapture.captureDialog) DestroyWindow(printCapture.captureDialog);
    printCapture.captureDialog = nullptr;
    FreeProcInstance(printCapture.dialogProc);
    printCapture.dialogProc = nullptr;
    if (printCapture.spool) std::fclose(printCapture.spool);
    printCapture.spool = nullptr;
}

// On success a document and its first page are open and the caller must end both and delete the
// DC; on null nothing is left to release.
HDC StartCaptureDocument() {
    PreparePrintDialog(nullptr);
    HDC dc = GetPrinterDC();
    if (!dc) return nullptr;
    DOCINFO info{DocInfoSize, "Orvand print capture", nullptr};
    if (StartDoc(dc, &info) < 0) {
        DeleteDC(dc);
        return nullptr;
    }
    printCapture.lineHeight = int16_t(LineHeight(dc));
    printCapture.pageHeight = int16_t(GetDeviceCaps(dc, VERTRES));
    printCapture.y = 0;
    StartPage(dc);
    return dc;
}

void PrintCapturedLine(HDC dc, const char* text) {
    // A call that arrives while another line is being drawn returns at once, and its line is not
    // printed.
    if (printCapture.busy) return;
    printCapture.busy = 1;
    if (printCapture.y + printCapture.lineHeight > printCapture.pageHeight) {
        EndPage(dc);
        printCapture.y = 0;
        StartPage(dc);
    }
    // May be filled completely and then has no terminating zero, which is why TextOut gets an
    // explicit length.
    char line[ScreenColumns] = {};
    for (int i = 0; i < ScreenColumns && text[i]; ++i) line[i] = text[i];
    TextOut(dc, 0, printCapture.y, line, ScreenColumns);
    printCapture.busy = 0;
    printCapture.y = int16_t(printCapture.y + printCapture.lineHeight);
}

void PrintCapturedLines() {
    // Makes CaptureLine ignore lines that scroll off while messages are handled during printing,
    // so the spool and lineCount stay fixed while they are read.
    printCapture.printingLines = 1;
    if (HDC dc = StartCaptureDocument()) {
        printCapture.printerDC = dc;
        // Needed for position and also by the C library, which requires a reposition between
        // writing a stream and reading it.
        std::rewind(printCapture.spool);
        // The last record is the empty one that Done adds, so it is left out: three captured lines
        // make lineCount 4, and i runs from 0 to 2. Written as i + 1 because lineCount - 1 would
        // wrap at zero.
        for (uint32_t i = 0; i + 1 < printCapture.lineCount; ++i) {
            char record[SpoolRecordRoom];
            if (!std::fgets(record, sizeof record, printCapture.spool)) break;
            PrintCapturedLine(dc, record);
        }
        EndPage(dc);
        EndDoc(dc);
        DeleteDC(dc);
        printCapture.printerDC = nullptr;
    }
    printCapture.printingLines = 0;
}

}  // namespace

// Resets the whole record, so no DC or handle from an earlier job is carried over. Must run before
// GetPrinterDC, which reads this record.
void PreparePrintDialog(HWND owner) {
    printing.printDialog = {};
    printing.printDialog.lStructSize = 52;
    printing.printDialog.hwndOwner = owner;
    printing.printDialog.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION;
    printing.printDialog.nCopies = 1;
}

HDC GetPrinterDC() {
    PRINTDLG& record = printing.printDialog;
    if (!PrintDlg(&record)) return nullptr;
    HDC dc = record.hDC;
    // When the dialog gives device names but no DC, one is created from them. The name offsets
    // count from the start of the block, so it stays locked until CreateDC has returned.
    if (!dc && record.hDevNames) {
        const auto* names = static_cast<const DEVNAMES*>(GlobalLock(record.hDevNames));
        const void* mode = record.hDevMode ? GlobalLock(record.hDevMode) : nullptr;
        if (names) {
            const char* base = reinterpret_cast<const char*>(names);
            dc = CreateDC(base + names->wDriverOffset, base + names->wDeviceOffset, base + names->wOutputOffset, mode);
        }
        if (record.hDevMode) GlobalUnlock(record.hDevMode);
        GlobalUnlock(record.hDevNames);
    }
    // The blocks are freed whether or not a DC came out, and the handles nulled so that the record
    // does not keep freed ones.
    if (record.hDevNames) GlobalFree(record.hDevNames);
    if (record.hDevMode) GlobalFree(record.hDevMode);
    record.hDevNames = nullptr;
    record.hDevMode = nullptr;
    return dc;
}

// Keeps the Cancel button alive by pumping waiting messages during a job. FALSE tells the printing
// system to stop; doneFlag ends the pumping but still returns TRUE.
BOOL print::ABORTPROC(HDC, int) {
    if (!printing.doneFlag && !printing.abortFlag) {
        MSG msg;
        while (!printing.abortFlag && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // The program is ending (the host closed the connection): keep the
                // quit for the message loop and stop printing.
                PostQuitMessage(int(msg.wParam));
                printing.abortFlag = 1;
                break;
            }
            if (!(printing.printingDialog && IsDialogMessage(printing.printingDialog, &msg))) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (printing.doneFlag) break;
        }
    }
    return printing.abortFlag ? FALSE : TRUE;
}

BOOL PRINTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND) return FALSE;
    if (LOWORD(wParam) == IdDone) {
        // Must be set before CaptureLine, which acts on it: that call adds the closing empty
        // record, prints the spool and ends the capture.
        printing.doneFlag = 1;
        if (printCapture.active) CaptureLine(printCapture.spool, "", 0);
        EndDialog(dialog, 1);
    } else if (LOWORD(wParam) == IdAbort) {
        // Just a request: PrintLines and the abort procedure notice it during print screen, while
        // a capture ends at the next CaptureLine call.
        printing.abortFlag = 1;
        EndDialog(dialog, 1);
    }
    return TRUE;
}

void PrintScreen(HWND window, int firstLine, int lineCount) {
    if (printCapture.active) {
        MessageBox(window, "Print Capture active\nPrint screen not possible", "orvandale", MB_ICONINFORMATION);
        return;
    }
    printing.abortFlag = 0;
    printing.doneFlag = 0;
    PreparePrintDialog(window);
    char jobName[JobNameRoom] = {};
    int prefix = LoadString(app.appInstance, StrJobPrefix, jobName, JobNameRoom);
    // An unusable prefix length counts as none. Otherwise the window title follows the prefix in
    // the room left: a prefix of 9 leaves 23 bytes, 22 characters and the zero.
    if (prefix < 0 || prefix >= JobNameRoom) prefix = 0;
    GetWindowText(window, jobName + prefix, JobNameRoom - prefix);
    jobName[JobNameRoom - 1] = '\0';

    bool success = false;
    if (::ABORTPROC abortProc = MakeProcInstance(print::ABORTPROC, app.appInstance)) {
        if (DLGPROC dialogProc = MakeProcInstance(PRINTDLGPROC, app.appInstance)) {
            success = PrintScreenToPrinter(window, jobName, firstLine, lineCount, abortProc, dialogProc);
            FreeProcInstance(dialogProc);
        }
        FreeProcInstance(abortProc);
    }
    if (!success) MessageBox(window, "Print Error", "orvand", MB_ICONEXCLAMATION);
}

void StartPrintCapture(HWND window) {
    if (printCapture.active) return;  // one capture at a time: its dialog is on screen
    printCapture.lineCount = 0;
    printCapture.dialogProc = MakeProcInstance(PRINTDLGPROC, app.appInstance);
    if (!printCapture.dialogProc) return;
    printCapture.captureDialog = CreateDialog(app.appInstance, "printcapture", window, printCapture.dialogProc);
    if (!printCapture.captureDialog) {
        FreeProcInstance(printCapture.dialogProc);
        printCapture.dialogProc = nullptr;
        return;
    }
    ShowWindow(printCapture.captureDialog, SW_SHOW);
    UpdateWindow(printCapture.captureDialog);
    // Gives the keyboard back to the terminal, since the session goes on while the capture dialog
    // stays up.
    SetFocus(window);
    printCapture.active = 1;
    // A flag left from an earlier job would end this capture at its first line.
    printing.abortFlag = 0;
    printing.doneFlag = 0;
    // If no temporary file can be made, lines are still counted but not stored, and Done then ends
    // the capture without printing.
    printCapture.spool = std::tmpfile();
}

void CaptureLine(std::FILE* spool, const char* line, int count) {
    if (printCapture.printingLines) return;
    ++printCapture.lineCount;
    if (spool) {
        std::fwrite(line, 1, size_t(count), spool);
        std::fputc('\n', spool);
    }
    // Abort is tested before done, so a capture with both flags set is dropped unprinted.
    if (printing.abortFlag) {
        EndCapture();
    } else if (printing.doneFlag) {
        if (printCapture.spool) PrintCapturedLines();
        EndCapture();
    }
}
