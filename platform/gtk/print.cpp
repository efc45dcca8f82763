// The desktop's Print dialog: GtkPrintUnixDialog picks a printer (a CUPS
// queue, or "Print to File" as PDF or PostScript) and its paper. The dialog
// runs in the layer's modal loop, so the program keeps receiving while it is
// open. A finished document goes to the chosen printer as a GtkPrintJob.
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

// The job has been handed on (or failed): the spool goes, and the job with it.
void JobSent(GtkPrintJob* job, gpointer spoolFile, const GError* error) {
    if (error) g_warning("printing %s failed: %s", gtk_print_job_get_title(job), error->message);
    g_remove(static_cast<const char*>(spoolFile));
    g_object_unref(job);
}

bool SubmitJob(const ChosenPrinter& chosen, const std::string& spoolFile, const std::string& jobName) {
    GtkPrintJob* job = gtk_print_job_new(gtkbackend::ToUtf8(jobName).c_str(), chosen.printer, chosen.settings,
                                         chosen.pageSetup);
    GError* error = nullptr;
    if (!gtk_print_job_set_source_file(job, spoolFile.c_str(), &error)) {
        g_warning("printing %s failed: %s", jobName.c_str(), error ? error->message : "");
        g_clear_error(&error);
        g_object_unref(job);
        g_remove(spoolFile.c_str());
        return false;
    }
    gtk_print_job_send(job, JobSent, g_strdup(spoolFile.c_str()), g_free);
    return true;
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
    setup.submit = [chosen](const std::string& spoolFile, const std::string& jobName) {
        return SubmitJob(*chosen, spoolFile, jobName);
    };
    return CompletePrintDlg(record, std::move(setup));
}

BOOL ShowPrintDialog(PRINTDLG* record) {
    const HWND top = core::TopLevelOf(record->hwndOwner);
    const HWND focus = GetFocus();
    GtkWidget* widget = gtk_print_unix_dialog_new("Print", gtkbackend::NativeToplevel(record->hwndOwner));
    auto* dialog = GTK_PRINT_UNIX_DIALOG(widget);
    // The printing system does copies, page ranges and scaling itself; the
    // document is produced as PDF or PostScript.
    gtk_print_unix_dialog_set_manual_capabilities(
        dialog, GtkPrintCapabilities(GTK_PRINT_CAPABILITY_GENERATE_PDF | GTK_PRINT_CAPABILITY_GENERATE_PS));
    gtk_print_unix_dialog_set_embed_page_setup(dialog, TRUE);
    gtk_print_unix_dialog_set_support_selection(dialog, FALSE);
    gtk_print_unix_dialog_set_has_selection(dialog, FALSE);

    const bool disabledOwner = top && IsWindowEnabled(top);
    if (disabledOwner) EnableWindow(top, FALSE);
    const bool confirmed = gtkbackend::RunDialog(widget, gtk_widget_show);
    if (disabledOwner && core::Live(top)) EnableWindow(top, TRUE);
    if (!GetFocus() && core::Live(focus) && core::TopLevelOf(focus) == GetActiveWindow()) SetFocus(focus);

    const BOOL chosen = confirmed ? CompleteFromDialog(record, dialog) : FALSE;
    gtk_widget_destroy(widget);
    return chosen;
}

}  // namespace

// Called by the backend's start-up: PrintDlg shows the GTK dialog from then on.
void gtkbackend::InstallGtkPrinting() { chooserHooks.printDlg = ShowPrintDialog; }
