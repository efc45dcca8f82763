// The desktop's Print dialog: GtkPrintUnixDialog picks a printer (a CUPS
// queue, or "Print to File" as PDF or PostScript) and its paper. The dialog
// runs in the layer's modal loop, so the program keeps receiving while it is
// open. A finished document goes to the chosen printer as a GtkPrintJob, whose
// outcome is EndDoc's result.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <cstring>
#include <memory>

#include "platform/core/choosers.h"
#include "platform/core/printer_internal.h"
#include "platform/gtk/gtk_internal.h"

namespace {

constexpr int DefaultResolution = 300;

// The printer, settings and paper of a confirmed dialog, kept for the jobs
// printed on that printer.
struct ChosenPrinter {
    GtkPrinter* printer = nullptr;
    GtkPrintSettings* settings = nullptr;
    GtkPageSetup* pageSetup = nullptr;
    ChosenPrinter() = default;
    ChosenPrinter(const ChosenPrinter&) = delete;
    ChosenPrinter& operator=(const ChosenPrinter&) = delete;
    ~ChosenPrinter() {
        g_clear_object(&printer);
        g_clear_object(&settings);
        g_clear_object(&pageSetup);
    }
};

// A job on its way to the print system, until its outcome is known.
struct SentJob {
    JobReport report;
    std::string spoolFile;
    bool viaCups = false;     // the CUPS backend: its verdict comes with the status that follows the callback
    bool completed = false;   // the completion callback has run
    gulong statusHandler = 0;
};

// Reports the outcome once: the status handler goes with the record.
void Finish(GtkPrintJob* job, SentJob* sent, bool printed, const std::string& reason) {
    g_signal_handler_disconnect(job, sent->statusHandler);
    g_remove(sent->spoolFile.c_str());
    sent->report(printed, reason);
    delete sent;
    g_object_unref(job);
}

// The CUPS backend calls back without an error also when the server refused the
// job (it reads no IPP status), and then sets the status at once: pending (the
// server took the job and it is being tracked) or finished (no job was made).
void StatusChanged(GtkPrintJob* job, gpointer data) {
    auto* sent = static_cast<SentJob*>(data);
    if (!sent->completed) return;
    switch (gtk_print_job_get_status(job)) {
        case GTK_PRINT_STATUS_FINISHED: Finish(job, sent, false, "the print system did not accept the job"); break;
        case GTK_PRINT_STATUS_FINISHED_ABORTED: Finish(job, sent, false, "the print system aborted the job"); break;
        default: Finish(job, sent, true, ""); break;
    }
}

// The document has been handed on, or could not be.
void JobSent(GtkPrintJob* job, gpointer data, const GError* error) {
    auto* sent = static_cast<SentJob*>(data);
    sent->completed = true;
    if (error) {
        Finish(job, sent, false, error->message);
    } else if (!sent->viaCups) {
        Finish(job, sent, true, "");
    }
}

bool UsesCups(GtkPrinter* printer) {
    GtkPrintBackend* backend = gtk_printer_get_backend(printer);
    return backend && std::strcmp(G_OBJECT_TYPE_NAME(backend), "GtkPrintBackendCups") == 0;
}

void SubmitJob(const ChosenPrinter& chosen, const std::string& spoolFile, const std::string& jobName,
               JobReport report) {
    GtkPrintJob* job = gtk_print_job_new(gtkbackend::ToUtf8(jobName).c_str(), chosen.printer, chosen.settings,
                                         chosen.pageSetup);
    GError* error = nullptr;
    if (!gtk_print_job_set_source_file(job, spoolFile.c_str(), &error)) {
        const std::string reason = error ? error->message : "the spool file cannot be read";
        g_clear_error(&error);
        g_object_unref(job);
        g_remove(spoolFile.c_str());
        report(false, reason);
        return;
    }
    auto* sent = new SentJob{std::move(report), spoolFile, UsesCups(chosen.printer)};
    // Tracked, a job that CUPS took shows as pending once it is sent.
    if (sent->viaCups) gtk_print_job_set_track_print_status(job, TRUE);
    sent->statusHandler = g_signal_connect(job, "status-changed", G_CALLBACK(StatusChanged), sent);
    gtk_print_job_send(job, JobSent, sent, nullptr);
}

SpoolFormat FormatFor(GtkPrinter* printer, GtkPrintSettings* settings) {
    // "Print to File" writes the spool as it is, in the format the user picked.
    const char* fileFormat = gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT);
    if (gtk_printer_is_virtual(printer) && fileFormat)
        return std::strcmp(fileFormat, "ps") == 0 ? SpoolFormat::PostScript : SpoolFormat::Pdf;
    return gtk_printer_accepts_pdf(printer) || !gtk_printer_accepts_ps(printer) ? SpoolFormat::Pdf
                                                                                : SpoolFormat::PostScript;
}

BOOL CompleteFromDialog(PRINTDLG* record, GtkPrintUnixDialog* dialog) {
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(dialog);
    if (!printer) return FALSE;
    auto chosen = std::make_shared<ChosenPrinter>();
    chosen->printer = GTK_PRINTER(g_object_ref(printer));
    chosen->settings = gtk_print_unix_dialog_get_settings(dialog);
    chosen->pageSetup = gtk_page_setup_copy(gtk_print_unix_dialog_get_page_setup(dialog));
    GtkPrintSettings* settings = chosen->settings;
    GtkPageSetup* page = chosen->pageSetup;

    PrinterSetup setup;
    setup.device = gtkbackend::ToLatin1(gtk_printer_get_name(printer));
    const char* output = gtk_printer_is_virtual(printer)
                             ? gtk_print_settings_get(settings, GTK_PRINT_SETTINGS_OUTPUT_URI)
                             : gtk_printer_get_location(printer);
    setup.output = gtkbackend::ToLatin1(output ? output : "");
    setup.paperWidth = gtk_page_setup_get_paper_width(page, GTK_UNIT_POINTS);
    setup.paperHeight = gtk_page_setup_get_paper_height(page, GTK_UNIT_POINTS);
    setup.marginLeft = gtk_page_setup_get_left_margin(page, GTK_UNIT_POINTS);
    setup.marginTop = gtk_page_setup_get_top_margin(page, GTK_UNIT_POINTS);
    setup.marginRight = gtk_page_setup_get_right_margin(page, GTK_UNIT_POINTS);
    setup.marginBottom = gtk_page_setup_get_bottom_margin(page, GTK_UNIT_POINTS);
    const int dpiX = gtk_print_settings_get_resolution_x(settings);
    const int dpiY = gtk_print_settings_get_resolution_y(settings);
    setup.dpiX = dpiX > 0 ? dpiX : DefaultResolution;
    setup.dpiY = dpiY > 0 ? dpiY : DefaultResolution;
    setup.format = FormatFor(printer, settings);
    setup.submit = [chosen](const std::string& spoolFile, const std::string& jobName, JobReport report) {
        SubmitJob(*chosen, spoolFile, jobName, std::move(report));
    };
    return CompletePrintDlg(record, std::move(setup));
}

BOOL ShowPrintDialog(PRINTDLG* record) {
    GtkWidget* widget = gtk_print_unix_dialog_new("Print", gtkbackend::NativeToplevel(record->hwndOwner));
    auto* dialog = GTK_PRINT_UNIX_DIALOG(widget);
    // The printing system does copies, page ranges and scaling itself; the
    // document is produced as PDF or PostScript.
    gtk_print_unix_dialog_set_manual_capabilities(
        dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS));
    gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
    gtk_print_unix_dialog_set_support_selection(dialog, FALSE);
    gtk_print_unix_dialog_set_has_selection(dialog, FALSE);

    const bool confirmed = gtkbackend::RunDialog(widget, gtk_widget_show);  // modal to its owner: see RunChooser

    const BOOL chosen = confirmed ? CompleteFromDialog(record, dialog) : FALSE;
    gtk_widget_destroy(widget);
    return chosen;
}

}  // namespace

// Called by the backend's start-up: PrintDlg shows the GTK dialog from then on.
void gtkbackend::InstallGtkPrinting() { chooserHooks.printDlg = ShowPrintDialog; }
