// Message boxes: a native dialog with the caption as its title, the text, the
// icon of the style and its buttons. The core's nested loop waits; the answer
// comes back through core::EndMessageBox.
#include <algorithm>

#include "platform/gtk/gtk_internal.h"

namespace {

// Shows message boxes without blocking and matches each later response to the request that waits
// for it. ShowMessageBox records the request and its dialog here, and OnResponse finds the pair
// again by dialog, CancelMessageBox by request. A pair leaves the list just before its dialog is
// destroyed, so a request is answered at most once.
struct OpenBox {
    MessageBoxRequest* request = nullptr;
    GtkWidget* dialog = nullptr;
};
std::vector<OpenBox> openBoxes;

constexpr UINT ButtonsMask = 0x000F;
constexpr int MinimumWidth = 240;  // pixels: so that the caption fits the title bar
constexpr UINT IconMask = 0x00F0;

struct IconChoice {
    UINT style;
    const char* iconName;
};
constexpr IconChoice icons[] = {
    {MB_ICONHAND, "dialog-error-symbolic"},
    {MB_ICONQUESTION, "dialog-question-symbolic"},
    {MB_ICONEXCLAMATION, "dialog-warning-symbolic"},
    {MB_ICONINFORMATION, "dialog-information-symbolic"},
};

struct ButtonChoice {
    const char* label;
    int id;
};
struct ButtonSet {
    UINT style;
    // Sets with one button leave the second slot empty, so loops must stop at `count`: a null
    // label is not a button.
    ButtonChoice buttons[2];
    int count;
    int onClose;  // the answer when the box's window is closed; 0: it cannot be closed
};
constexpr ButtonSet buttonSets[] = {
    {MB_OK, {{"_OK", IDOK}, {}}, 1, IDOK},
    {MB_OKCANCEL, {{"_OK", IDOK}, {"_Cancel", IDCANCEL}}, 2, IDCANCEL},
    {MB_YESNO, {{"_Yes", IDYES}, {"_No", IDNO}}, 2, 0},
};

// Only the low four bits select the set: MB_YESNO | MB_ICONQUESTION is 0x24, masked to 4, which
// finds the Yes/No row. A value without a row gets the single OK button.
const ButtonSet& ButtonsOf(UINT style) {
    for (const ButtonSet& set : buttonSets)
        if (set.style == (style & ButtonsMask)) return set;
    return buttonSets[0];
}

void Forget(GtkWidget* dialog) {
    // The record goes first, so a signal raised during destruction finds no open box.
    std::erase_if(openBoxes, [dialog](const OpenBox& box) { return box.dialog == dialog; });
    gtk_widget_destroy(dialog);
}

void OnResponse(GtkDialog* dialog, gint response, gpointer) {
    auto it = std::find_if(openBoxes.begin(), openBoxes.end(),
                           [dialog](const OpenBox& box) { return box.dialog == GTK_WIDGET(dialog); });
    if (it == openBoxes.end()) return;
    // Copied out because Forget erases the record that `it` points to.
    MessageBoxRequest* request = it->request;
    int answer = response;
    // GTK's own response ids are negative, while the button ids from the table are positive and
    // pass through as the answer. Closing an OK/Cancel box thus answers IDCANCEL.
    if (response < 0) {  // closed with the window's close button or Escape
        answer = ButtonsOf(request->style).onClose;
        if (!answer) return;
    }
    Forget(GTK_WIDGET(dialog));
    core::EndMessageBox(request, answer);
}

}  // namespace

void backend::ShowMessageBox(MessageBoxRequest* request) {
    GtkWindow* parent = gtkbackend::NativeToplevel(request->owner);
    GtkWidget* dialog = gtk_dialog_new();
    gtkbackend::MarkAlert(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), gtkbackend::ToUtf8(request->caption).c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_widget_set_size_request(dialog, MinimumWidth, -1);
    if (parent) {
        gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
    } else {
        gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    }

    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(row), 12);
    for (const IconChoice& icon : icons)
        if (icon.style == (request->style & IconMask)) {
            GtkWidget* image = gtk_image_new_from_icon_name(icon.iconName, GTK_ICON_SIZE_DIALOG);
            gtk_widget_set_valign(image, GTK_ALIGN_START);
            gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
        }
    GtkWidget* label = gtk_label_new(gtkbackend::ToUtf8(request->text).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    // Without this limit a long line would ask for its full width instead of wrapping.
    gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
    gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, TRUE, TRUE, 0);

    const ButtonSet& set = ButtonsOf(request->style);
    for (int i = 0; i < set.count; ++i) gtk_dialog_add_button(GTK_DIALOG(dialog), set.buttons[i].label, set.buttons[i].id);
    // Enter chooses the first button; it must already have been added, as GTK looks for the id
    // among the existing buttons.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), set.buttons[0].id);
    if (!set.onClose) gtk_window_set_deletable(GTK_WINDOW(dialog), FALSE);

    // Recorded before the dialog can respond, since OnResponse ignores a dialog that is not
    // listed.
    openBoxes.push_back({request, dialog});
    g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), nullptr);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
}

void backend::CancelMessageBox(MessageBoxRequest* request) {
    for (const OpenBox& box : openBoxes)
        if (box.request == request) {
            // Forget erases from the vector being walked, so `box` and the loop's iterators are
            // invalid afterwards and the return must follow at once. No answer is sent to the core
            // on this path.
            Forget(box.dialog);
            return;
        }
}
