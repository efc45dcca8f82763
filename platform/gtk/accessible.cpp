// The desktop's accessibility bus (ATK, which GTK's bridge puts on AT-SPI):
// the client area of a window whose program hands its screen text
// (SetScreenTextProc) is a terminal with a text interface; dialog fields are
// named and labelled by the label before them; dialogs, message boxes and the
// scroll bar carry roles and names.
//
// The screen text costs nothing until a reader asks for the terminal's
// accessible object. From then on the window's paints and caret moves only
// mark the text stale; at most once a frame the text is taken again from the
// program and what changed goes out as one removal and one insertion, then
// the caret and the selection.
#include <gtk/gtk-a11y.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/gtk_internal.h"

namespace {

constexpr guint FrameMs = 16;  // one frame of a 60 Hz display
const char* const WindowKey = "orvandale-hwnd";

// What a reader was last told of one terminal.
struct ScreenReading {
    HWND hwnd = nullptr;
    std::string text;            // the rows shown (Latin-1), joined by line feeds
    std::vector<int> rowStarts;  // offset of each row in `text`
    int caret = -1;              // offset of the cursor's cell; -1 while no cursor is shown
    std::vector<std::pair<int, int>> selections;  // start and end offsets, a range for each selected row
    SIZE cell{};                 // pixels of one cell
    std::string name;            // the title, in UTF-8, as last handed out
    bool taken = false;          // the text has been taken once
    bool stale = true;           // shown content may have changed since it was taken
    guint frameTimer = 0;
};

struct ScreenAccessible {
    GtkWidgetAccessible parent;
    ScreenReading* reading;
};
struct ScreenAccessibleClass {
    GtkWidgetAccessibleClass parent_class;
};

struct ScreenArea {
    GtkDrawingArea parent;
};
struct ScreenAreaClass {
    GtkDrawingAreaClass parent_class;
};

std::vector<ScreenAccessible*> liveReadings;

void TextInterfaceInit(AtkTextIface* iface);

G_DEFINE_TYPE_WITH_CODE(ScreenAccessible, screen_accessible, GTK_TYPE_WIDGET_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_TEXT, TextInterfaceInit))
G_DEFINE_TYPE(ScreenArea, screen_area, GTK_TYPE_DRAWING_AREA)

ScreenAccessible* AsScreen(gpointer object) { return reinterpret_cast<ScreenAccessible*>(object); }

bool HasScreenText(HWND hwnd) {
    const WindowObject* w = hwnd ? core::Live(hwnd) : nullptr;
    return w && w->screenText;
}

// ---- Taking the text and telling what changed ----

int OffsetInRow(const ScreenReading& r, int row, int column) {
    const int end = row + 1 < int(r.rowStarts.size()) ? r.rowStarts[size_t(row) + 1] - 1 : int(r.text.size());
    return std::min(r.rowStarts[size_t(row)] + std::max(0, column), end);
}

void Take(ScreenReading& r) {
    SCREENTEXT shown;
    r.text.clear();
    r.rowStarts.clear();
    r.caret = -1;
    r.selections.clear();
    if (!core::ScreenText(r.hwnd, &shown)) return;
    for (int row = 0; row < ScreenTextRows; ++row) {
        if (row) r.text += '\n';
        r.rowStarts.push_back(int(r.text.size()));
        if (shown.rows[row] && shown.lengths[row] > 0)
            r.text.append(reinterpret_cast<const char*>(shown.rows[row]), size_t(shown.lengths[row]));
    }
    if (shown.cursorRow >= 0 && shown.cursorRow < ScreenTextRows)
        r.caret = OffsetInRow(r, shown.cursorRow, shown.cursorColumn);
    r.cell = shown.cell;
    const RECT& s = shown.selection;
    for (int row = std::max(0, int(s.top)); row < std::min(ScreenTextRows, int(s.bottom)); ++row) {
        const int start = OffsetInRow(r, row, s.left), end = OffsetInRow(r, row, s.right);
        if (end > start) r.selections.emplace_back(start, end);
    }
}

std::string Utf8Range(const std::string& latin1, int start, int end) {
    start = std::clamp(start, 0, int(latin1.size()));
    end = std::clamp(end, start, int(latin1.size()));
    return gtkbackend::ToUtf8(latin1.substr(size_t(start), size_t(end - start)));
}

// Takes the text again when it may have changed; after the first time, tells
// the reader what changed: the differing middle removed and inserted, then the
// caret and the selection.
void Refresh(ScreenAccessible* accessible) {
    ScreenReading& r = *accessible->reading;
    if (!r.stale) return;
    r.stale = false;
    const ScreenReading before = r;
    Take(r);
    if (!std::exchange(r.taken, true)) return;
    const std::string& old = before.text;
    const std::string& now = r.text;
    const size_t shorter = std::min(old.size(), now.size());
    size_t prefix = 0;
    while (prefix < shorter && old[prefix] == now[prefix]) ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == now[now.size() - 1 - suffix]) ++suffix;
    const int removed = int(old.size() - prefix - suffix), inserted = int(now.size() - prefix - suffix);
    if (removed > 0) {
        const std::string text = Utf8Range(old, int(prefix), int(prefix) + removed);
        g_signal_emit_by_name(accessible, "text-remove", gint(prefix), gint(removed), text.c_str());
    }
    if (inserted > 0) {
        const std::string text = Utf8Range(now, int(prefix), int(prefix) + inserted);
        g_signal_emit_by_name(accessible, "text-insert", gint(prefix), gint(inserted), text.c_str());
    }
    if (r.caret != before.caret && r.caret >= 0) g_signal_emit_by_name(accessible, "text-caret-moved", gint(r.caret));
    if (r.selections != before.selections) g_signal_emit_by_name(accessible, "text-selection-changed");
}

gboolean OnFrame(gpointer data) {
    ScreenAccessible* accessible = AsScreen(data);
    accessible->reading->frameTimer = 0;
    if (gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) Refresh(accessible);
    return G_SOURCE_REMOVE;
}

// The current reading for a call of the text interface.
ScreenReading& Current(AtkText* text) {
    ScreenAccessible* accessible = AsScreen(text);
    Refresh(accessible);
    return *accessible->reading;
}

// ---- The text interface ----

bool Blank(char c) { return c == ' ' || c == '\n'; }

// The range of the unit (character, word or line) that holds `offset`.
std::pair<int, int> UnitAt(const ScreenReading& r, int offset, AtkTextGranularity unit) {
    const int size = int(r.text.size());
    offset = std::clamp(offset, 0, size);
    switch (unit) {
        case ATK_TEXT_GRANULARITY_CHAR: return {offset, std::min(offset + 1, size)};
        case ATK_TEXT_GRANULARITY_WORD: {
            int start = offset, end = offset;
            while (start > 0 && !Blank(r.text[size_t(start) - 1])) --start;
            while (end < size && !Blank(r.text[size_t(end)])) ++end;
            while (end < size && r.text[size_t(end)] == ' ') ++end;  // a word runs to the next one's start
            return {start, end};
        }
        default: {  // lines, and sentences and paragraphs, which a screen has only as lines
            auto next = std::upper_bound(r.rowStarts.begin(), r.rowStarts.end(), offset);
            const int start = next == r.rowStarts.begin() ? 0 : *(next - 1);
            const int end = next == r.rowStarts.end() ? size : *next;  // the line feed included
            return {start, end};
        }
    }
}

AtkTextGranularity UnitOf(AtkTextBoundary boundary) {
    switch (boundary) {
        case ATK_TEXT_BOUNDARY_CHAR: return ATK_TEXT_GRANULARITY_CHAR;
        case ATK_TEXT_BOUNDARY_WORD_START:
        case ATK_TEXT_BOUNDARY_WORD_END: return ATK_TEXT_GRANULARITY_WORD;
        default: return ATK_TEXT_GRANULARITY_LINE;
    }
}

gchar* UnitText(const ScreenReading& r, std::pair<int, int> range, gint* start, gint* end) {
    *start = range.first;
    *end = range.second;
    return g_strdup(Utf8Range(r.text, range.first, range.second).c_str());
}

gchar* GetText(AtkText* text, gint start, gint end) {
    const ScreenReading& r = Current(text);
    return g_strdup(Utf8Range(r.text, start, end < 0 ? int(r.text.size()) : end).c_str());
}

gint GetCharacterCount(AtkText* text) { return gint(Current(text).text.size()); }

gint GetCaretOffset(AtkText* text) { return Current(text).caret; }

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    const ScreenReading& r = Current(text);
    return offset >= 0 && offset < int(r.text.size()) ? gunichar(static_cast<unsigned char>(r.text[size_t(offset)])) : 0;
}

gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity unit, gint* start, gint* end) {
    const ScreenReading& r = Current(text);
    return UnitText(r, UnitAt(r, offset, unit), start, end);
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    const ScreenReading& r = Current(text);
    return UnitText(r, UnitAt(r, offset, UnitOf(boundary)), start, end);
}

gchar* GetTextBeforeOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    const ScreenReading& r = Current(text);
    const auto at = UnitAt(r, offset, UnitOf(boundary));
    if (at.first == 0) return UnitText(r, {0, 0}, start, end);
    return UnitText(r, UnitAt(r, at.first - 1, UnitOf(boundary)), start, end);
}

gchar* GetTextAfterOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    const ScreenReading& r = Current(text);
    const auto at = UnitAt(r, offset, UnitOf(boundary));
    const int size = int(r.text.size());
    if (at.second >= size) return UnitText(r, {size, size}, start, end);
    return UnitText(r, UnitAt(r, at.second, UnitOf(boundary)), start, end);
}

int RowOf(const ScreenReading& r, int offset) {
    return int(std::upper_bound(r.rowStarts.begin(), r.rowStarts.end(), offset) - r.rowStarts.begin()) - 1;
}

// Characters lie in the cells of the client area, which is the object's extent.
void GetCharacterExtents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    const ScreenReading& r = Current(text);
    gint left = 0, top = 0, areaWidth = 0, areaHeight = 0;
    atk_component_get_extents(ATK_COMPONENT(text), &left, &top, &areaWidth, &areaHeight, coords);
    const int at = std::clamp(int(offset), 0, int(r.text.size()));
    const int row = RowOf(r, at);
    if (row < 0 || r.cell.cx <= 0) {
        *x = *y = *width = *height = 0;
        return;
    }
    *x = left + (at - r.rowStarts[size_t(row)]) * r.cell.cx;
    *y = top + row * r.cell.cy;
    *width = r.cell.cx;
    *height = r.cell.cy;
}

gint GetOffsetAtPoint(AtkText* text, gint x, gint y, AtkCoordType coords) {
    const ScreenReading& r = Current(text);
    gint left = 0, top = 0, areaWidth = 0, areaHeight = 0;
    atk_component_get_extents(ATK_COMPONENT(text), &left, &top, &areaWidth, &areaHeight, coords);
    if (r.cell.cx <= 0 || r.cell.cy <= 0 || r.rowStarts.empty() || x < left || y < top) return -1;
    const int row = (y - top) / r.cell.cy, column = (x - left) / r.cell.cx;
    if (row >= int(r.rowStarts.size())) return -1;
    return OffsetInRow(r, row, column);
}

gint GetNSelections(AtkText* text) { return gint(Current(text).selections.size()); }

gchar* GetSelection(AtkText* text, gint index, gint* start, gint* end) {
    const ScreenReading& r = Current(text);
    if (index < 0 || index >= int(r.selections.size())) {
        *start = *end = 0;
        return nullptr;
    }
    return UnitText(r, r.selections[size_t(index)], start, end);
}

// The screen's text has no attributes a reader is told of: one run over all of it.
AtkAttributeSet* GetRunAttributes(AtkText* text, gint, gint* start, gint* end) {
    *start = 0;
    *end = gint(Current(text).text.size());
    return nullptr;
}

// The host decides where the cursor is and the mouse what is selected.
gboolean RefuseCaret(AtkText*, gint) { return FALSE; }
gboolean RefuseSelection(AtkText*, gint, gint, gint) { return FALSE; }
gboolean RefuseAddSelection(AtkText*, gint, gint) { return FALSE; }
gboolean RefuseRemoveSelection(AtkText*, gint) { return FALSE; }

void TextInterfaceInit(AtkTextIface* iface) {
    iface->get_text = GetText;
    iface->get_character_count = GetCharacterCount;
    iface->get_caret_offset = GetCaretOffset;
    iface->get_character_at_offset = GetCharacterAtOffset;
    iface->get_string_at_offset = GetStringAtOffset;
    iface->get_text_at_offset = GetTextAtOffset;
    iface->get_text_before_offset = GetTextBeforeOffset;
    iface->get_text_after_offset = GetTextAfterOffset;
    iface->get_n_selections = GetNSelections;
    iface->get_selection = GetSelection;
    iface->get_run_attributes = GetRunAttributes;
    iface->get_character_extents = GetCharacterExtents;
    iface->get_offset_at_point = GetOffsetAtPoint;
    iface->set_caret_offset = RefuseCaret;
    iface->set_selection = RefuseSelection;
    iface->add_selection = RefuseAddSelection;
    iface->remove_selection = RefuseRemoveSelection;
}

// ---- The accessible object ----

void screen_accessible_init(ScreenAccessible* accessible) { accessible->reading = new ScreenReading; }

void ScreenInitialize(AtkObject* object, gpointer widget) {
    ATK_OBJECT_CLASS(screen_accessible_parent_class)->initialize(object, widget);
    AsScreen(object)->reading->hwnd = static_cast<HWND>(g_object_get_data(G_OBJECT(widget), WindowKey));
    liveReadings.push_back(AsScreen(object));
}

void ScreenFinalize(GObject* object) {
    ScreenAccessible* accessible = AsScreen(object);
    std::erase(liveReadings, accessible);
    if (accessible->reading->frameTimer) g_source_remove(accessible->reading->frameTimer);
    delete accessible->reading;
    G_OBJECT_CLASS(screen_accessible_parent_class)->finalize(object);
}

AtkRole ScreenRole(AtkObject* object) {
    if (HasScreenText(AsScreen(object)->reading->hwnd)) return ATK_ROLE_TERMINAL;
    return ATK_OBJECT_CLASS(screen_accessible_parent_class)->get_role(object);
}

// Named with its window's title, unless given a name of its own.
const gchar* ScreenName(AtkObject* object) {
    ScreenReading& r = *AsScreen(object)->reading;
    const WindowObject* w = core::Live(r.hwnd);
    if (object->name || !w || !w->screenText) return ATK_OBJECT_CLASS(screen_accessible_parent_class)->get_name(object);
    r.name = gtkbackend::ToUtf8(w->text);
    return r.name.c_str();
}

AtkStateSet* ScreenStates(AtkObject* object) {
    AtkStateSet* states = ATK_OBJECT_CLASS(screen_accessible_parent_class)->ref_state_set(object);
    if (HasScreenText(AsScreen(object)->reading->hwnd)) atk_state_set_add_state(states, ATK_STATE_MULTI_LINE);
    return states;
}

void screen_accessible_class_init(ScreenAccessibleClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = ScreenFinalize;
    AtkObjectClass* atk = ATK_OBJECT_CLASS(klass);
    atk->initialize = ScreenInitialize;
    atk->get_role = ScreenRole;
    atk->get_name = ScreenName;
    atk->ref_state_set = ScreenStates;
}

void screen_area_init(ScreenArea*) {}

void screen_area_class_init(ScreenAreaClass* klass) {
    gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(klass), screen_accessible_get_type());
}

// ---- Names and labels ----

std::string LabelName(const std::string& text) {
    std::string label, accel;
    gtkbackend::ConvertMnemonic(text, &label, &accel);
    while (!label.empty() && (label.back() == ':' || label.back() == ' ')) label.pop_back();
    return gtkbackend::ToUtf8(label);
}

void LabelWith(GtkWidget* field, GtkWidget* label, const std::string& name) {
    if (!field) return;
    AtkObject* target = gtk_widget_get_accessible(field);
    AtkObject* source = gtk_widget_get_accessible(label);
    atk_object_set_name(target, name.c_str());
    atk_object_add_relationship(target, ATK_RELATION_LABELLED_BY, source);
    atk_object_add_relationship(source, ATK_RELATION_LABEL_FOR, target);
}

bool IsField(ControlWidget control) {
    return control == ControlWidget::Edit || control == ControlWidget::ComboBox || control == ControlWidget::ListBox;
}

}  // namespace

GtkWidget* gtkbackend::NewClientArea(HWND hwnd) {
    GtkWidget* area = GTK_WIDGET(g_object_new(screen_area_get_type(), nullptr));
    g_object_set_data(G_OBJECT(area), WindowKey, hwnd);
    return area;
}

void gtkbackend::ScreenMayHaveChanged(HWND hwnd) {
    for (ScreenAccessible* accessible : liveReadings) {
        ScreenReading& r = *accessible->reading;
        if (r.hwnd != hwnd) continue;
        r.stale = true;
        if (!r.frameTimer) r.frameTimer = g_timeout_add(FrameMs, OnFrame, accessible);
    }
}

void gtkbackend::ScreenTitleChanged(HWND hwnd) {
    for (ScreenAccessible* accessible : liveReadings)
        if (accessible->reading->hwnd == hwnd) g_object_notify(G_OBJECT(accessible), "accessible-name");
}

void gtkbackend::NameScrollColumn(GtkWidget* bar, GtkWidget* up, GtkWidget* down) {
    atk_object_set_name(gtk_widget_get_accessible(bar), "Scroll back");
    atk_object_set_name(gtk_widget_get_accessible(up), "Scroll up");
    atk_object_set_name(gtk_widget_get_accessible(down), "Scroll down");
}

// A field (edit, combo or list box) is labelled by the static text just before
// it in the template, as the dialog's tab order reads them; a control of the
// program's own class is named with its text.
void gtkbackend::DescribeDialog(HWND dialog) {
    const NativeWindow* native = Native(dialog);
    const WindowObject* d = core::Live(dialog);
    if (!native || !d) return;
    if ((d->style & WS_CAPTION) == WS_CAPTION) atk_object_set_role(gtk_widget_get_accessible(native->window), ATK_ROLE_DIALOG);
    const NativeWindow* label = nullptr;
    std::string labelText;
    for (HWND child : d->children) {
        const NativeWindow* c = Native(child);
        const WindowObject* w = core::Live(child);
        if (!c || !w) continue;
        if (c->control == ControlWidget::Label) {
            label = c;
            labelText = w->text;
            continue;
        }
        if (IsField(c->control) && label) {
            const std::string name = LabelName(labelText);
            if (c->control == ControlWidget::ComboBox) LabelWith(c->widget, label->widget, name);
            LabelWith(c->input, label->widget, name);
        } else if (c->control == ControlWidget::Surface && !w->text.empty()) {
            atk_object_set_name(gtk_widget_get_accessible(c->drawing), LabelName(w->text).c_str());
        }
        label = nullptr;
    }
}

void gtkbackend::MarkAlert(GtkWidget* window) { atk_object_set_role(gtk_widget_get_accessible(window), ATK_ROLE_ALERT); }
