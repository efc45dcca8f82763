// Message boxes, beeps and help: the backend shows them; a message box runs the
// same nested loop as every modal call, and is the active window meanwhile.
#include "platform/core/backend.h"
#include "platform/core/window_internal.h"

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
    core::EnsureBackend();
    MessageBoxRequest request;
    request.owner = core::Live(owner);
    request.text = text ? text : "";
    request.caption = caption ? caption : "Error";
    request.style = style;
    // A quit asked for before the box opened (the window closed while a blocking
    // connect waited) waits until the box is answered: the box is the program's
    // last word then. A quit asked for while it is open ends it.
    int quitCode = 0;
    const bool quitBefore = core::TakeQuit(&quitCode);
    const core::NativeModal modal = core::BeginNativeModal(owner);
    backend::ShowMessageBox(&request);
    const bool answered = core::RunModalLoop(request.done);
    if (!answered) backend::CancelMessageBox(&request);
    core::EndNativeModal(modal);
    if (quitBefore) PostQuitMessage(quitCode);
    return answered ? request.result : 0;
}

void core::EndMessageBox(MessageBoxRequest* request, int button) {
    if (!request) return;
    request->result = button;
    request->done = true;
    core::WakeModalLoop();
}

BOOL MessageBeep(UINT type) {
    core::EnsureBackend();
    backend::Beep(type);
    return TRUE;
}

BOOL WinHelp(HWND hwnd, const char* helpFile, UINT command, uintptr_t data) {
    core::EnsureBackend();
    backend::OpenHelp(hwnd, helpFile ? helpFile : "", command, data);
    return TRUE;
}
