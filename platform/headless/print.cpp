// The headless Print dialog: the test answers it, and a chosen printer writes
// each finished document to the file the test named. As on the desktop, the
// job's outcome is reported later, from the main context, so EndDoc waits for it.
#include <glib.h>

#include <cstdio>
#include <vector>

#include "platform/core/choosers.h"
#include "platform/core/printer_internal.h"
#include "platform/headless_print.h"

namespace headless {
namespace {

std::vector<PrintedDocument> documents;
std::vector<guint> pendingReports;  // main-context sources still to report a job

constexpr double PointsPerInch = 72;

struct PendingReport {
    JobReport report;
    bool printed = false;
    std::string reason;
    guint source = 0;
};

gboolean Report(gpointer data) {
    auto* pending = static_cast<PendingReport*>(data);
    std::erase(pendingReports, pending->source);
    pending->report(pending->printed, pending->reason);
    return G_SOURCE_REMOVE;
}

void ReportLater(JobReport report, bool printed, std::string reason) {
    auto* pending = new PendingReport{std::move(report), printed, std::move(reason)};
    pending->source = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, Report, pending,
                                      [](gpointer data) { delete static_cast<PendingReport*>(data); });
    pendingReports.push_back(pending->source);
}

// Writes the finished spool where the choice says, or refuses it as the choice's print system does.
void Submit(const PrintChoice& choice, const std::string& spool, const std::string& jobName, JobReport report) {
    if (choice.whileSent) choice.whileSent();
    if (!choice.jobError.empty()) {
        std::remove(spool.c_str());
        ReportLater(std::move(report), false, choice.jobError);
        return;
    }
    const bool written =
        choice.outputFile.empty() ? std::remove(spool.c_str()) == 0 : MoveSpoolFile(spool, choice.outputFile);
    if (written) documents.push_back({jobName, choice.outputFile});
    ReportLater(std::move(report), written, written ? "" : "cannot write " + choice.outputFile);
}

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
    setup.submit = [choice](const std::string& spool, const std::string& jobName, JobReport report) {
        Submit(choice, spool, jobName, std::move(report));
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
    for (guint source : pendingReports) g_source_remove(source);
    pendingReports.clear();
    ResetPrinters();
}
}  // namespace headless
