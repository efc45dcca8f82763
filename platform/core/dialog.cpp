// The dialog manager: dialogs built from templates, the modal loop, the dialog
// keys (Enter, Escape, Tab) and the default handling of a dialog window.
#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

namespace {

// Builds dialog windows from templates, runs the loop of the modal ones and supplies the default
// answers to dialog messages. DialogBox disables the owner, calls BuildDialog and pumps messages
// through IsDialogMessage until EndDialog marks the DialogState held by the window, the window
// goes or WM_QUIT arrives; CreateDialog only builds. DialogWindowProc asks the program's procedure
// first and falls back to DefDialogProc. That procedure may destroy the dialog while it handles a
// message, so the code that builds and runs dialogs checks core::Live again afterwards.
DialogState* DialogOf(HWND hwnd) {
    WindowObject* w = core::Live(hwnd);
    return w ? w->dialog.get() : nullptr;
}

bool IsButtonOfType(HWND hwnd, DWORD type) {
    const WindowObject* w = core::Live(hwnd);
    // The button type is a number within the style, not a flag, so the masked value is compared as
    // a whole.
    return w && w->kind == ControlKind::Button && (w->style & ControlTypeMask) == type;
}

bool IsPushButton(HWND hwnd) { return IsButtonOfType(hwnd, BS_PUSHBUTTON) || IsButtonOfType(hwnd, BS_DEFPUSHBUTTON); }

// Controls that Tab visits, in template order.
std::vector<HWND> TabStops(HWND dialog) {
    std::vector<HWND> stops;
    if (const WindowObject* d = core::Live(dialog))
        for (HWND child : d->children)
            if (core::Live(child) && child->visible && child->enabled && (child->style & WS_TABSTOP)) stops.push_back(child);
    return stops;
}

HWND FirstTabStop(HWND dialog) {
    const std::vector<HWND> stops = TabStops(dialog);
    return stops.empty() ? nullptr : stops.front();
}

HWND DefaultPushButton(HWND dialog) {
    if (const WindowObject* d = core::Live(dialog))
        for (HWND child : d->children)
            if (IsButtonOfType(child, BS_DEFPUSHBUTTON)) return child;
    return nullptr;
}

void SendCommand(HWND dialog, int id, HWND control) {
    // Has the same form as the message NotifyParent sends for a real click, so one WM_COMMAND case
    // in the dialog procedure serves both.
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

// Enter: the focused push button, else the default push button, else IDOK.
void PressDefault(HWND dialog) {
    const HWND focus = GetFocus();
    HWND button = IsPushButton(focus) && core::IsDescendant(dialog, focus) ? focus : DefaultPushButton(dialog);
    // A disabled button ends the search with a beep; Enter does not go on to IDOK.
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    // With no push button to press, IDOK is sent even if the dialog has no such control, and the
    // handle is then null.
    SendCommand(dialog, button ? GetDlgCtrlID(button) : IDOK, button ? button : GetDlgItem(dialog, IDOK));
}

void MoveFocus(HWND dialog, bool backward) {
    const std::vector<HWND> stops = TabStops(dialog);
    if (stops.empty()) return;
    const int count = int(stops.size());
    // Stays -1 when the focus lies in none of the stops; Tab then starts at the first stop and
    // Shift+Tab at the last.
    int current = -1;
    for (int i = 0; i < count; ++i)
        if (core::IsDescendant(stops[size_t(i)], GetFocus())) current = i;
    int next = 0;
    // Adding count - 1 steps back by one without going negative: with 4 stops, backward from 0
    // gives 3 and forward from 3 gives 0.
    if (current < 0) next = backward ? count - 1 : 0;
    else next = (current + (backward ? count - 1 : 1)) % count;
    SetFocus(stops[size_t(next)]);
}

// The saved focus control, else the first tab stop.
void RestoreFocus(HWND dialog, bool orDialog) {
    const DialogState* d = DialogOf(dialog);
    HWND target = d && core::IsDescendant(dialog, d->focusControl) && d->focusControl != dialog ? d->focusControl
                                                                                            : FirstTabStop(dialog);
    if (!target && orDialog) target = dialog;
    if (target) SetFocus(target);
}

LRESULT DefDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // Closing only sends IDCANCEL; the window stays until the program's procedure ends or
        // destroys it.
        case WM_CLOSE: SendCommand(hwnd, IDCANCEL, GetDlgItem(hwnd, IDCANCEL)); return 0;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) RestoreFocus(hwnd, true);
            return 0;
        // Focus that lands on the dialog itself is passed on to a control. With false, a dialog
        // without tab stops does not ask for the focus again.
        case WM_SETFOCUS: RestoreFocus(hwnd, false); return 0;
        default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

HWND BuildDialog(HINSTANCE instance, const char* name, HWND owner, DLGPROC proc, bool modal) {
    const DialogTemplate* dialogTemplate = FindDialogTemplate(instance, name);
    if (!dialogTemplate) return nullptr;
    core::EnsureBackend();
    const SIZE base = backend::DialogBaseUnits();
    // Template units are quarters of the base width and eighths of the base height: with a base of
    // 8 by 16, 40 units across make 80 pixels and 14 units down make 28.
    auto px = [base](int v) { return v * base.cx / 4; };
    auto py = [base](int v) { return v * base.cy / 8; };

    owner = core::TopLevelOf(owner);
    // WS_VISIBLE is held back so that the dialog stays hidden until its controls exist and
    // WM_INITDIALOG has run.
    const DWORD style = dialogTemplate->style & ~(WS_CHILD | WS_VISIBLE);
    const SIZE outer = core::OuterSize(style, false, px(dialogTemplate->cx), py(dialogTemplate->cy));
    // Template positions count from the owner's client area, or from 0, 0 when there is no owner.
    const POINT origin = owner ? core::ClientOrigin(owner) : POINT{};

    core::CreateParams params;
    params.className = DialogClass;
    params.title = dialogTemplate->caption ? dialogTemplate->caption : "";
    params.style = style;
    params.x = origin.x + px(dialogTemplate->x);
    params.y = origin.y + py(dialogTemplate->y);
    params.width = outer.cx;
    params.height = outer.cy;
    params.parent = owner;
    params.instance = instance;
    params.dialog = std::make_unique<DialogState>();
    params.dialog->proc = proc;
    params.dialog->modal = modal;
    params.dialog->templateName = dialogTemplate->name;
    const HWND dialog = core::CreateWindowFrom(params);
    if (!dialog) return nullptr;

    for (const DialogItemTemplate& item : dialogTemplate->items) {
        core::CreateParams control;
        control.className = item.className;
        control.title = item.text;
        control.style = item.style | WS_CHILD;
        control.x = px(item.x);
        control.y = py(item.y);
        control.width = px(item.cx);
        control.height = py(item.cy);
        control.parent = dialog;
        // As with CreateWindow, the menu parameter of a child window carries its control id.
        control.menu = reinterpret_cast<HMENU>(intptr_t(item.id));
        control.instance = instance;
        const HWND created = core::CreateWindowFrom(control);
        if (!created) {  // a control of an unknown class fails the whole dialog
            DestroyWindow(dialog);
            return nullptr;
        }
        if (created->kind == ControlKind::Static && (item.style & ControlTypeMask) == SS_ICON) {
            // The text of an SS_ICON item names the icon to load, so it is cleared afterwards and
            // does not remain as the control's text.
            created->control.icon = LoadIcon(instance, item.text);
            created->text.clear();
        }
    }

    const HWND first = FirstTabStop(dialog);
    // Sent once all controls exist, so that the procedure can fill them in.
    const LRESULT defaultFocus = SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), 0);
    if (!core::Live(dialog)) return nullptr;
    // A non-zero answer asks for the default focus; zero means that the procedure has placed the
    // focus itself.
    if (defaultFocus && core::Live(first)) SetFocus(first);
    // A modal dialog is shown even without WS_VISIBLE in its template, unless WM_INITDIALOG has
    // already called EndDialog.
    if ((modal && !DialogOf(dialog)->ended) || (dialogTemplate->style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
    if (core::Live(dialog)) backend::DialogCreated(dialog, dialogTemplate->name);
    return core::Live(dialog);
}

}  // namespace

LRESULT core::DialogWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const DialogState* d = DialogOf(hwnd);
    if (d && d->proc) TraceMessage(hwnd, message, wParam, lParam);
    const BOOL handled = d && d->proc ? d->proc(hwnd, message, wParam, lParam) : FALSE;
    // The answer to WM_INITDIALOG goes back unchanged because BuildDialog decides the focus by it.
    // Without a procedure, TRUE asks for the default focus.
    if (message == WM_INITDIALOG) return d && d->proc ? handled : TRUE;
    if (handled || !Live(hwnd)) return handled;
    return DefDialogProc(hwnd, message, wParam, lParam);
}

int DialogBox(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    // Tested before the owner is touched, so an unknown template never disables it.
    if (!FindDialogTemplate(instance, templateName)) return -1;
    const HWND top = core::TopLevelOf(owner);
    // Records whether this call does the disabling. An owner that was already disabled, perhaps by
    // an outer modal dialog, must stay so at the end.
    const bool disabledOwner = top && IsWindowEnabled(top);
    if (disabledOwner) EnableWindow(top, FALSE);
    const HWND dialog = BuildDialog(instance, templateName, owner, proc, true);
    if (!dialog) {
        if (disabledOwner) EnableWindow(top, TRUE);
        return -1;
    }
    const DialogState* d = dialog->dialog.get();  // window objects outlive their windows
    bool quit = false;
    MSG msg;
    while (!d->ended && core::Live(dialog)) {
        // Peeking first lets the idle hook run only when the queue is empty, just before
        // GetMessage blocks.
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            backend::ModalLoopIdle(dialog);
            // The hook itself may end the dialog, and waiting for another message could then block
            // for good.
            if (d->ended || !core::Live(dialog)) break;
            GetMessage(&msg, nullptr, 0, 0);
        }
        if (msg.message == WM_QUIT) {
            quit = true;
            break;
        }
        // Messages for windows outside the dialog are refused here and dispatched as usual, so
        // those windows keep working.
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    const int result = d->result;
    // The owner is enabled again before the dialog goes, so the activation returns to it.
    if (disabledOwner && core::Live(top)) EnableWindow(top, TRUE);
    if (core::Live(dialog)) DestroyWindow(dialog);
    // The loop has taken a WM_QUIT that is meant for the outer loop too, so it is posted again
    // with the same exit code.
    if (quit) PostQuitMessage(int(msg.wParam));
    return result;
}

HWND CreateDialog(HINSTANCE instance, const char* templateName, HWND owner, DLGPROC proc) {
    return BuildDialog(instance, templateName, owner, proc, false);
}

BOOL EndDialog(HWND dialog, int result) {
    DialogState* d = DialogOf(dialog);
    if (!d) return FALSE;
    // A modal dialog is only marked here, and DialogBox destroys it once its loop sees the mark;
    // the wake-up is needed because that loop may be blocked in GetMessage. A modeless dialog is
    // hidden but not destroyed.
    d->ended = true;
    d->result = result;
    if (d->modal)
        core::WakeModalLoop();
    else
        ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    // TRUE from this function means that the message has been dealt with, so the caller must not
    // dispatch it again.
    if (!msg || !DialogOf(dialog) || !core::IsDescendant(dialog, msg->hwnd)) return FALSE;
    if (msg->message == WM_KEYDOWN) {
        switch (msg->wParam) {
            case VK_RETURN: PressDefault(dialog); return TRUE;
            case VK_ESCAPE: SendCommand(dialog, IDCANCEL, GetDlgItem(dialog, IDCANCEL)); return TRUE;
            case VK_TAB: MoveFocus(dialog, GetKeyState(VK_SHIFT) < 0); return TRUE;
            default: break;
        }
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE;
}

// Searches direct children only; if several share an id, the first live one in the list is
// returned.
HWND GetDlgItem(HWND dialog, int id) {
    if (const WindowObject* d = core::Live(dialog))
        for (HWND child : d->children)
            if (core::Live(child) && child->id == id) return child;
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    const WindowObject* w = core::Live(control);
    return w ? w->id : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) { return SetWindowText(GetDlgItem(dialog, id), text); }

int GetDlgItemText(HWND dialog, int id, char* buffer, int size) {
    return GetWindowText(GetDlgItem(dialog, id), buffer, size);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    const HWND button = GetDlgItem(dialog, id);
    if (!button) return FALSE;
    SendMessage(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) { return UINT(SendMessage(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0)); }

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}
