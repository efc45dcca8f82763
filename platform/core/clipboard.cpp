// The clipboard, text only. The core owns the block that SetClipboardData was
// given and hands the text to the backend; GetClipboardData gives a block of
// its own with the backend's text, valid until CloseClipboard.
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"
#include "platform/kernel.h"

namespace {

struct ClipboardState {
    bool open = false;
    HGLOBAL owned = nullptr;      // the last block given to SetClipboardData
    HGLOBAL handedOut = nullptr;  // the block GetClipboardData returned
};
ClipboardState clipboard;

void FreeBlock(HGLOBAL& block) {
    if (block) GlobalFree(block);
    block = nullptr;
}

}  // namespace

void core::ResetClipboard() {
    FreeBlock(clipboard.owned);
    FreeBlock(clipboard.handedOut);
    clipboard = {};
}

BOOL OpenClipboard(HWND) {
    if (clipboard.open) return FALSE;
    core::EnsureBackend();
    clipboard.open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!clipboard.open) return FALSE;
    FreeBlock(clipboard.owned);
    backend::SetClipboardText("", 0);
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    if (!clipboard.open || format != CF_TEXT || !data) return nullptr;
    if (const char* text = static_cast<const char*>(GlobalLock(data))) {
        backend::SetClipboardText(text, strnlen(text, GlobalSize(data)));
        GlobalUnlock(data);
    }
    if (clipboard.owned != data) FreeBlock(clipboard.owned);
    clipboard.owned = data;
    return data;
}

HGLOBAL GetClipboardData(UINT format) {
    if (!clipboard.open || format != CF_TEXT) return nullptr;
    std::string text;
    if (!backend::GetClipboardText(&text)) return nullptr;
    FreeBlock(clipboard.handedOut);
    clipboard.handedOut = GlobalAlloc(GMEM_MOVEABLE, DWORD(text.size() + 1));
    if (char* copy = static_cast<char*>(GlobalLock(clipboard.handedOut))) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
        GlobalUnlock(clipboard.handedOut);
    }
    return clipboard.handedOut;
}

BOOL CloseClipboard() {
    if (!clipboard.open) return FALSE;
    FreeBlock(clipboard.handedOut);
    clipboard.open = false;
    return TRUE;
}
