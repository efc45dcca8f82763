// WinHelp on the desktop: a simple viewer window that shows the program's
// help text. The text is looked for next to the binary, in ../share/orvandale/
// beside it (an installed program) and in the source tree (a build that was
// never installed).
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/gtk/gtk_internal.h"

#ifndef ORVANDALE_SOURCE_DIR
#define ORVANDALE_SOURCE_DIR ""
#endif

namespace {

constexpr int ViewerColumns = 82;  // the help text's lines are at most 80 characters
constexpr int ViewerMargin = 12;
constexpr int ViewerHeight = 560;

constexpr const char* HelpOnHelp =
    "Using help\n"
    "\n"
    "The help viewer shows the program's help text in one page. Scroll with the\n"
    "scroll bar, the mouse wheel or the Page Up and Page Down keys; search with\n"
    "Ctrl+F is not offered, but the text can be selected and copied with Ctrl+C.\n"
    "Close the viewer with its window's close button or the Escape key.\n"
    "\n"
    "Help > Index in the terminal window opens the program's help text.\n";

// The program has one viewer, and both pointers are null until EnsureViewer makes it. The buffer
// belongs to the text view, so it lives as long as the window does.
struct HelpViewer {
    GtkWidget* window = nullptr;
    GtkTextBuffer* buffer = nullptr;
};
HelpViewer viewer;

std::string ExecutableDirectory() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    // On failure the result is ".", which makes the first two candidates in ReadHelpFile relative,
    // and those are skipped there.
    if (length <= 0) return ".";
    std::string text(path, size_t(length));
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? "." : text.substr(0, slash);
}

// The help file by its name, without any directory the program gave.
bool ReadHelpFile(const std::string& file, std::string* text) {
    // Both separators count, so a Windows path works too: "C:\HELP\ORVAND.HLP" becomes
    // "ORVAND.HLP".
    const size_t slash = file.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    const std::string directory = ExecutableDirectory();
    // Tried in this order, and the first file that can be read wins. For a program in /usr/bin the
    // second is /usr/bin/../share/orvandale/ followed by the name.
    const std::string candidates[] = {
        directory + "/" + name,
        directory + "/../share/orvandale/" + name,
        std::string(ORVANDALE_SOURCE_DIR) + "/resources/" + name,
    };
    for (const std::string& candidate : candidates) {
        gchar* contents = nullptr;
        gsize length = 0;
        // Only absolute paths are tried, so the result does not depend on the current directory.
        // GLib allocates `contents` only on success, which is why it is freed in this branch
        // alone.
        if (!candidate.empty() && candidate[0] == '/' && g_file_get_contents(candidate.c_str(), &contents, &length, nullptr)) {
            text->assign(contents, length);
            g_free(contents);
            return true;
        }
    }
    return false;
}

// Other keys go on to the text view, which scrolls and copies with them.
gboolean OnViewerKey(GtkWidget* window, GdkEventKey* event, gpointer) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    gtk_widget_hide(window);
    return TRUE;
}

void EnsureViewer() {
    // The window is built once and then reused. Closing it by either way only hides it, so the
    // pointers in `viewer` stay valid for the next call.
    if (viewer.window) return;
    viewer.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // gtk_widget_hide_on_delete returns TRUE, which stops GTK from destroying the window after the
    // close button.
    g_signal_connect(viewer.window, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    g_signal_connect(viewer.window, "key-press-event", G_CALLBACK(OnViewerKey), nullptr);
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_monospace(GTK_TEXT_VIEW(view), TRUE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), ViewerMargin);
    gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), ViewerMargin);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), ViewerMargin);
    // Wide enough for a whole line of the help text in the view's fixed-pitch font.
    PangoLayout* layout = gtk_widget_create_pango_layout(view, std::string(ViewerColumns, 'M').c_str());
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    // If an M is 8 pixels wide, the text takes 82 * 8 = 656 pixels, and the window gets 656 + 24
    // for the two margins + 24 more, 704 in all.
    gtk_window_set_default_size(GTK_WINDOW(viewer.window), width + 2 * ViewerMargin + 24, ViewerHeight);
    viewer.buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    gtk_container_add(GTK_CONTAINER(scroller), view);
    gtk_container_add(GTK_CONTAINER(viewer.window), scroller);
    // Shows the contents but not the window, which appears in Show once its title and text are
    // set.
    gtk_widget_show_all(scroller);
}

void Show(const char* title, const std::string& text) {
    EnsureViewer();
    gtk_window_set_title(GTK_WINDOW(viewer.window), title);
    // A text that is valid UTF-8, plain ASCII included, is used as it is; any other is taken for
    // Latin-1. A lone byte 0xE9, for example, fails the check and is converted.
    const std::string utf8 = g_utf8_validate(text.c_str(), gssize(text.size()), nullptr) ? text : gtkbackend::ToUtf8(text);
    gtk_text_buffer_set_text(viewer.buffer, utf8.c_str(), gint(utf8.size()));
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(viewer.buffer, &start);
    gtk_text_buffer_place_cursor(viewer.buffer, &start);
    gtk_window_present(GTK_WINDOW(viewer.window));
}

}  // namespace

// The window and the last argument are not used. Every command other than HELP_HELPONHELP shows
// the whole help file, whatever topic it asks for.
void backend::OpenHelp(HWND, const char* file, UINT command, uintptr_t) {
    if (command == HELP_HELPONHELP) {
        Show("Using Help", HelpOnHelp);
        return;
    }
    std::string text;
    // A null or empty name falls back to the program's own help file.
    const std::string name = file && *file ? file : "orvand.hlp";
    if (!ReadHelpFile(name, &text))
        text = "The help file " + name + " could not be found.\n\nIt is looked for next to the program, in "
               "../share/orvandale/ beside it, and in the source tree's resources/ folder.\n";
    Show("Orvandale Help", text);
}
