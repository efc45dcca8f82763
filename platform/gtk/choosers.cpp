// The font and colour choosers on the desktop: GTK's own dialogs, run in the
// core's nested loop like every modal call (RunDialog, which the Print dialog
// uses too).
#include <cmath>
#include <cstdio>

#include "platform/core/choosers.h"
#include "platform/gtk/gtk_internal.h"

namespace {

// Pixels are points times the screen resolution over this: 12 points at 96 dots per inch make 16
// pixels.
constexpr double PointsPerInch = 72.0;

// Lives on RunDialog's stack, so the signal handler that points to it must be gone before
// RunDialog returns.
struct DialogAnswer {
    bool done = false;
    int response = GTK_RESPONSE_NONE;
};

// Runs inside the nested loop. The response is stored before the loop is woken, so RunDialog finds
// it complete.
void Answered(GtkDialog*, gint response, gpointer data) {
    auto* answer = static_cast<DialogAnswer*>(data);
    answer->response = response;
    answer->done = true;
    core::WakeModalLoop();
}

// GDK reports -1 when no resolution is set. The fallback keeps the result above zero, since
// ChooseFontOnDesktop also divides by it.
double ScreenResolution() {
    const double dpi = gdk_screen_get_resolution(gdk_screen_get_default());
    return dpi > 0 ? dpi : 96.0;
}

gboolean MonospaceOnly(const PangoFontFamily* family, const PangoFontFace*, gpointer) {
    return pango_font_family_is_monospace(const_cast<PangoFontFamily*>(family));
}

// Seeds GTK's chooser from the LOGFONT, runs it through RunDialog and writes the choice back. A
// cancelled dialog leaves the record as it was.
BOOL ChooseFontOnDesktop(CHOOSEFONT* record) {
    GtkWidget* dialog = gtk_font_chooser_dialog_new("Font", gtkbackend::NativeToplevel(record->hwndOwner));
    GtkFontChooser* chooser = GTK_FONT_CHOOSER(dialog);
    if (record->Flags & CF_FIXEDPITCHONLY) gtk_font_chooser_set_filter_func(chooser, MonospaceOnly, nullptr, nullptr);
    LOGFONT* font = record->lpLogFont;
    if (font && (record->Flags & CF_INITTOLOGFONTSTRUCT) && font->lfFaceName[0]) {
        PangoFontDescription* description = pango_font_description_new();
        pango_font_description_set_family(description, gtkbackend::ToUtf8(font->lfFaceName).c_str());
        // A positive height is a cell height, a negative one the character height.
        const double pixels = font->lfHeight > 0 ? font->lfHeight * 0.8 : -font->lfHeight;
        // Pango counts in 1/PANGO_SCALE of a pixel. A height of 20 asks for 16 pixels, -13 for 13,
        // and 0 sets no size.
        if (pixels > 0) pango_font_description_set_absolute_size(description, pixels * PANGO_SCALE);
        if (font->lfWeight >= FW_BOLD) pango_font_description_set_weight(description, PANGO_WEIGHT_BOLD);
        gtk_font_chooser_set_font_desc(chooser, description);
        pango_font_description_free(description);
    }
    const bool chosen = gtkbackend::RunDialog(dialog, gtk_widget_show_all);
    if (chosen && font) {
        PangoFontDescription* description = gtk_font_chooser_get_font_desc(chooser);
        if (description) {
            const std::string family = gtkbackend::ToLatin1(pango_font_description_get_family(description));
            // Cuts a long family name to 31 characters and always ends it with a null.
            std::snprintf(font->lfFaceName, sizeof font->lfFaceName, "%s", family.c_str());
            double pixels = pango_font_description_get_size(description) / double(PANGO_SCALE);
            // A size that is not absolute is in points: 10 points at 96 dots per inch become 13.33
            // pixels.
            if (!pango_font_description_get_size_is_absolute(description)) pixels = pixels * ScreenResolution() / PointsPerInch;
            // Negative, so that it is read back as a character height; at least one pixel, because
            // zero would mean no size. 13.33 pixels give -13.
            font->lfHeight = -std::max(1, int(std::lround(pixels)));
            font->lfWidth = 0;
            // Only two weights come back: semi-bold (600) becomes FW_NORMAL.
            font->lfWeight = pango_font_description_get_weight(description) >= PANGO_WEIGHT_BOLD ? FW_BOLD : FW_NORMAL;
            font->lfItalic = pango_font_description_get_style(description) != PANGO_STYLE_NORMAL;
            font->lfPitchAndFamily = (record->Flags & CF_FIXEDPITCHONLY) ? FIXED_PITCH : DEFAULT_PITCH;
            // In tenths of a point, taken from the unrounded pixels, so 10 points give exactly 100
            // and not the 98 that 13 pixels would.
            record->iPointSize = int(std::lround(pixels * PointsPerInch / ScreenResolution() * 10));
            pango_font_description_free(description);
        }
    }
    gtk_widget_destroy(dialog);
    return chosen ? TRUE : FALSE;
}

BOOL ChooseColorOnDesktop(CHOOSECOLOR* record) {
    GtkWidget* dialog = gtk_color_chooser_dialog_new("Color", gtkbackend::NativeToplevel(record->hwndOwner));
    GtkColorChooser* chooser = GTK_COLOR_CHOOSER(dialog);
    // A COLORREF built by RGB has no place for transparency.
    gtk_color_chooser_set_use_alpha(chooser, FALSE);
    if (record->Flags & CC_RGBINIT) {
        const GdkRGBA colour{GetRValue(record->rgbResult) / 255.0, GetGValue(record->rgbResult) / 255.0,
                             GetBValue(record->rgbResult) / 255.0, 1.0};
        gtk_color_chooser_set_rgba(chooser, &colour);
    }
    const bool chosen = gtkbackend::RunDialog(dialog, gtk_widget_show_all);
    if (chosen) {
        GdkRGBA colour;
        gtk_color_chooser_get_rgba(chooser, &colour);
        // Rounding rather than truncating lets a channel survive the trip through 0.0 to 1.0
        // unchanged.
        record->rgbResult = RGB(int(std::lround(colour.red * 255)), int(std::lround(colour.green * 255)),
                                int(std::lround(colour.blue * 255)));
    }
    gtk_widget_destroy(dialog);
    return chosen ? TRUE : FALSE;
}

}  // namespace

void gtkbackend::InstallChoosers() {
    chooserHooks.chooseFont = ChooseFontOnDesktop;
    chooserHooks.chooseColor = ChooseColorOnDesktop;
}

// Blocks until the dialog is answered, and only GTK_RESPONSE_OK counts as true. The dialog is left
// alive either way, so callers read the choice from it and then destroy it.
bool gtkbackend::RunDialog(GtkWidget* dialog, void (*show)(GtkWidget*)) {
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    DialogAnswer answer;
    const gulong handler = g_signal_connect(dialog, "response", G_CALLBACK(Answered), &answer);
    // Escape and the close button answer GTK_RESPONSE_DELETE_EVENT and leave
    // the dialog for its caller to destroy.
    const gulong keep = g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_true), nullptr);
    show(dialog);
    const bool answered = core::RunModalLoop(answer.done);
    // Must precede the return: the handler holds the address of the local answer.
    g_signal_handler_disconnect(dialog, handler);
    g_signal_handler_disconnect(dialog, keep);
    // A loop that ends without an answer counts as a cancel.
    return answered && answer.response == GTK_RESPONSE_OK;
}
