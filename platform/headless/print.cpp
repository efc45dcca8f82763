// The headless Print dialog: the test answers it, and a chosen printer writes
// each finished document to the file the test named.
#include <cstdio>

#include "platform/core/choosers.h"
#include "platform/core/printer_internal.h"
#include "platform/headless_print.h"

namespace headless {
namespace {

std::vector<PrintedDocument> documents;

constexpr double PointsPerInch = 72;

PrinterSetup SetupFor(const PrintChoice& choice) {
    PrinterSetup setup;
    setup.device = choice.printerName;
    setup.output = choice.outputFile;
    setup.dpiX = setup.dpiY = choice.dpi;
    if (choice.dpi > 0) {
        setup.paperWidth = choice.pageWidth * PointsPerInch / choice.dpi;
        setup.paperHeight = choice.pageHeight * PointsPerInch / choice.dpi;
    }
    setup.format = choice.postScript ? SpoolFormat::PostScript : SpoolFormat::Pdf;
    setup.submit = [output = choice.outputFile](const std::string& spool, const std::string& jobName) {
        const bool written = output.empty() ? std::remove(spool.c_str()) == 0 : MoveSpoolFile(spool, output);
        if (written) documents.push_back({jobName, output});
        return written;
    };
    return setup;
}

}  // namespace

void SetPrintDlgHandler(std::function<BOOL(const PRINTDLG& record, PrintChoice& choice)> handler) {
    if (!handler) {
        chooserHooks.printDlg = nullptr;
        return;
    }
    chooserHooks.printDlg = [handler = std::move(handler)](PRINTDLG* record) -> BOOL {
        PrintChoice choice;
        if (!handler(*record, choice)) return FALSE;
        return CompletePrintDlg(record, SetupFor(choice));
    };
}

const std::vector<PrintedDocument>& PrintedDocuments() { return documents; }

void ResetPrint() {
    chooserHooks.printDlg = nullptr;
    documents.clear();
    ResetPrinters();
}
}  // namespace headless
