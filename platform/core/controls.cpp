// The built-in controls of dialog templates. Each keeps its state in the core
// (text, check state, items, selection); a backend mirrors it and reports the
// user's clicks, edits and choices through the core:: entry points here.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

namespace {

// Implements buttons, edit boxes, combo boxes and list boxes as window procedures over the state
// kept in each WindowObject. Messages from the program change that state and mirror it to the
// backend without telling the parent. The user's actions, whether they come as key and mouse
// messages or through the User functions, change the same state and may then send WM_COMMAND
// through NotifyParent. Each procedure first looks up a live window of its own kind and leaves
// what it does not handle to DefWindowProc.
WindowObject* ControlOf(HWND hwnd, ControlKind kind) {
    WindowObject* w = core::Live(hwnd);
    return w && w->kind == kind ? w : nullptr;
}

void SetText(WindowObject* w, const std::string& text) {
    w->text = text;
    backend::WindowTextChanged(w);
}

// Typing into an edit box or the edit part of a combo box: printable
// characters append, backspace takes the last one away.
bool EditByCharacter(WindowObject* w, WPARAM character) {
    // Character 8 is backspace. On empty text nothing changes, and the false result keeps the
    // caller from reporting a change to the parent.
    if (character == 8) {
        if (w->text.empty()) return false;
        w->text.pop_back();
    } else if (character >= 32 && character != 127 && character < 256) {
        // The accepted range is 32 to 255 without 127, so a character adds exactly one byte: 0xE9
        // is appended, 13 is refused.
        w->text += char(character);
    } else {
        return false;
    }
    backend::WindowTextChanged(w);
    return true;
}

// The item messages that combo boxes and list boxes share.
struct ItemMessages {
    // The message numbers differ between the two kinds of control, so HandleItemMessage compares
    // with these fields instead of switching on constants.
    UINT add, reset, setSelection, getSelection, getText, getTextLength, count;
    LRESULT error;
    const char* getSelectionName;  // in the message trace
};
constexpr ItemMessages comboMessages{CB_ADDSTRING, CB_RESETCONTENT, CB_SETCURSEL, CB_GETCURSEL,   CB_GETLBTEXT,
                                     CB_GETLBTEXTLEN, CB_GETCOUNT,   CB_ERR,       "CB_GETCURSEL"};
constexpr ItemMessages listMessages{LB_ADDSTRING, LB_RESETCONTENT, LB_SETCURSEL, LB_GETCURSEL,   LB_GETTEXT,
                                    LB_GETTEXTLEN, LB_GETCOUNT,    LB_ERR,       "LB_GETCURSEL"};

// A negative index arrives as a huge unsigned value, so -1 fails this test too.
bool ValidIndex(const WindowObject* w, WPARAM index) { return index < w->control.items.size(); }

// Handles an item message; false when `message` is not one of them.
bool HandleItemMessage(WindowObject* w, const ItemMessages& m, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT* result) {
    ControlState& state = w->control;
    if (message == m.add) {
        // The text is copied to the end of the list, so the index returned is that of the last
        // item: 2 for the third. A null string adds an empty item.
        state.items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        *result = LRESULT(state.items.size() - 1);
    } else if (message == m.reset) {
        state.items.clear();
        state.selection = -1;
        // A combo box's text is stored apart from its items, so it has to be emptied as well.
        if (w->kind == ControlKind::ComboBox) SetText(w, "");
        *result = 0;
    } else if (message == m.setSelection) {
        // An index out of range clears the selection: with three items, both 3 and -1 store -1 and
        // return the error value.
        state.selection = ValidIndex(w, wParam) ? int(wParam) : -1;
        // Clearing the selection leaves a combo box's text as it was.
        if (state.selection >= 0 && w->kind == ControlKind::ComboBox) SetText(w, state.items[wParam]);
        *result = state.selection >= 0 ? state.selection : m.error;
    } else if (message == m.getSelection) {
        *result = state.selection >= 0 ? state.selection : m.error;
        core::TraceResult(core::TraceName(w) + " " + m.getSelectionName + " -> " + std::to_string(*result));
        // The queries return early because they change nothing; only add, reset and setSelection
        // go on to ControlChanged.
        return true;
    } else if (message == m.getText) {
        if (!ValidIndex(w, wParam) || !lParam) {
            *result = m.error;
            return true;
        }
        const std::string& text = state.items[wParam];
        // The terminator is copied too, so the caller's buffer needs one byte more than the length
        // that getTextLength reports.
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        *result = LRESULT(text.size());
        return true;
    } else if (message == m.getTextLength) {
        *result = ValidIndex(w, wParam) ? LRESULT(state.items[wParam].size()) : m.error;
        return true;
    } else if (message == m.count) {
        *result = LRESULT(state.items.size());
        return true;
    } else {
        return false;
    }
    backend::ControlChanged(w);
    return true;
}

// The entry a key moves a list box's selection to, as on the original list box:
// Up and Down by one, Page Up and Page Down by the rows shown, Home and End to
// the ends; with nothing selected yet, the moving keys start at the first entry.
// -1: the key moves nothing.
int ListEntryForKey(const WindowObject* w, WPARAM key) {
    const int count = int(w->control.items.size());
    const int current = w->control.selection;
    if (count == 0) return -1;
    // Counts the whole rows that fit, taking the vertical base unit as the row height: 100 pixels
    // at 16 each give 6. The two max calls rule out a division by zero and a page of no rows.
    const int rows = std::max(1, w->clientHeight / std::max(1, int(backend::DialogBaseUnits().cy)));
    auto within = [count](int row) { return std::clamp(row, 0, count - 1); };
    switch (key) {
        case VK_UP: return current < 0 ? 0 : within(current - 1);
        case VK_DOWN: return current < 0 ? 0 : within(current + 1);
        // A page moves by rows - 1: with 6 rows, Page Up from entry 10 goes to 5.
        case VK_PRIOR: return current < 0 ? 0 : within(current - rows + 1);
        // With nothing selected, Page Down counts from entry 0 and still moves a page, so 6 rows
        // lead to entry 5, or to the last entry of a shorter list.
        case VK_NEXT: return within((current < 0 ? 0 : current) + rows - 1);
        case VK_HOME: return 0;
        case VK_END: return count - 1;
        default: return -1;
    }
}

// A typed character selects the next entry after the selected one that starts
// with it, in either case; -1 for none.
int ListEntryForCharacter(const WindowObject* w, WPARAM character) {
    const int count = int(w->control.items.size());
    const auto wanted = std::tolower(int(character & 0xFF));
    for (int step = 1; step <= count; ++step) {
        // The search wraps and tries the selected entry last: with 4 items and selection 2 the
        // order is 3, 0, 1, 2. With nothing selected, -1 + 1 starts it at row 0.
        const int row = (std::max(-1, w->control.selection) + step) % count;
        const std::string& item = w->control.items[size_t(row)];
        // The cast keeps bytes above 127 from reaching tolower as negative numbers, which it does
        // not accept.
        if (!item.empty() && std::tolower(static_cast<unsigned char>(item[0])) == wanted) return row;
    }
    return -1;
}

}  // namespace

// The parent's handler runs inside this call and may destroy the control, so callers notify last
// and look the window up again before any further use.
void core::NotifyParent(HWND control, WORD code) {
    const WindowObject* w = Live(control);
    if (w && IsChildWindow(w))
        SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), reinterpret_cast<LPARAM>(control));
}

LRESULT core::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = ControlOf(hwnd, ControlKind::Button);
    if (!w) return 0;
    switch (message) {
        case BM_GETCHECK: return LRESULT(w->control.check);
        case BM_SETCHECK:
            // Any non-zero value is stored as 1.
            w->control.check = wParam ? 1 : 0;
            backend::ControlChanged(hwnd);
            return 0;
        case WM_LBUTTONUP: UserClickedButton(hwnd); return 0;
        case WM_KEYDOWN:
            // Other keys stop here. In a dialog, IsDialogMessage takes Enter before it can reach
            // the button.
            if (wParam == VK_SPACE) UserClickedButton(hwnd);
            return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT core::EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = ControlOf(hwnd, ControlKind::Edit);
    if (!w) return 0;
    if (message == WM_CHAR) {
        if (EditByCharacter(w, wParam)) NotifyParent(hwnd, EN_CHANGE);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT core::ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = ControlOf(hwnd, ControlKind::ComboBox);
    if (!w) return 0;
    LRESULT result = 0;
    if (HandleItemMessage(w, comboMessages, message, wParam, lParam, &result)) return result;
    if (message == WM_CHAR) {
        if (EditByCharacter(w, wParam)) NotifyParent(hwnd, CBN_EDITCHANGE);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT core::ListBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowObject* w = ControlOf(hwnd, ControlKind::ListBox);
    if (!w) return 0;
    LRESULT result = 0;
    if (HandleItemMessage(w, listMessages, message, wParam, lParam, &result)) return result;
    if (message == WM_KEYDOWN || message == WM_CHAR) {
        const int row = message == WM_KEYDOWN ? ListEntryForKey(w, wParam) : ListEntryForCharacter(w, wParam);
        // Landing on the entry already selected is no change, so Up on the first entry sends no
        // LBN_SELCHANGE.
        if (row >= 0 && row != w->control.selection) UserSelectedItem(hwnd, row);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// ---- The user's actions on controls ----

void core::UserClickedButton(HWND control) {
    WindowObject* w = ControlOf(control, ControlKind::Button);
    if (!w || !AcceptsInput(control)) return;
    const DWORD type = w->style & ControlTypeMask;
    // Group boxes are of the Button kind too, but a click on one changes and reports nothing.
    if (type == BS_GROUPBOX) return;
    if (type == BS_AUTOCHECKBOX) {
        // The check is flipped before the notification, so the parent's BN_CLICKED handler already
        // reads the new state. Other button types only notify.
        w->control.check = w->control.check ? 0 : 1;
        backend::ControlChanged(control);
    }
    NotifyParent(control, BN_CLICKED);
}

void core::UserEditedText(HWND control, const char* text) {
    WindowObject* w = Live(control);
    if (!w || !AcceptsInput(control)) return;
    if (w->kind != ControlKind::Edit && w->kind != ControlKind::ComboBox) return;
    SetText(w, text ? text : "");
    NotifyParent(control, w->kind == ControlKind::Edit ? EN_CHANGE : CBN_EDITCHANGE);
}

void core::UserSelectedItem(HWND control, int index) {
    WindowObject* w = Live(control);
    if (!w || !AcceptsInput(control) || index < 0 || size_t(index) >= w->control.items.size()) return;
    w->control.selection = index;
    backend::ControlChanged(control);
    if (w->kind == ControlKind::ComboBox) {
        // The text is set first, so a CBN_SELCHANGE handler that reads it gets the chosen item.
        SetText(w, w->control.items[size_t(index)]);
        NotifyParent(control, CBN_SELCHANGE);
    } else if (w->kind == ControlKind::ListBox && (w->style & LBS_NOTIFY)) {
        NotifyParent(control, LBN_SELCHANGE);
    }
}

void core::UserDoubleClickedItem(HWND control, int index) {
    UserSelectedItem(control, index);
    // Looked up again because the LBN_SELCHANGE handler may have destroyed the control.
    const WindowObject* w = Live(control);
    // Comparing the selection drops the double click when that handler has moved to another entry.
    if (w && w->kind == ControlKind::ListBox && (w->style & LBS_NOTIFY) && w->control.selection == index)
        NotifyParent(control, LBN_DBLCLK);
}
