// Test API: the Print dialog of the headless backend and the documents printed.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/gdi.h"

namespace headless {

// The user's choice in the Print dialog. A finished document is written to
// `outputFile` as PDF (or PostScript); the page is the printable area, in
// device units. The job's outcome is reported on a later round of the main
// context, as a real print system reports it, and EndDoc waits for it.
struct PrintChoice {
    std::string outputFile;
    std::string printerName = "Headless Printer";
    int dpi = 300;
    int pageWidth = 2480;  // A4 at 300 dpi
    int pageHeight = 3508;
    bool postScript = false;
    std::string jobError;             // not empty: the print system refuses every job, with this reason
    std::function<void()> whileSent;  // called as a finished document is handed to the print system
};

// Called when the Print dialog opens, with the record as the program passed it.
// Returns FALSE for a cancel, or TRUE after filling in the choice (which comes
// with the defaults above). Without a handler the dialog reports a cancel.
void SetPrintDlgHandler(std::function<BOOL(const PRINTDLG& record, PrintChoice& choice)> handler);

// A document that EndDoc handed to the printer.
struct PrintedDocument {
    std::string jobName;     // DOCINFO's document name
    std::string outputFile;  // where it was written
};
const std::vector<PrintedDocument>& PrintedDocuments();  // since the reset

// Removes the handler, the documents, the reports still to come and the printers chosen so far.
void ResetPrint();
}  // namespace headless
