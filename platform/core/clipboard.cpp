// The clipboard and the primary selection, text only. The core owns the block
// that SetClipboardData (SetPrimarySelectionData) was given and hands its text
// to the backend; GetClipboardData (GetPrimarySelectionData) gives a block of
// its own with the backend's text, valid until CloseClipboard (the next call).
#include <cstring>

#include "platform/core/backend.h"
#include "platform/core/window_internal.h"
#include "platform/kernel.h"

namespace {

// The blocks the core holds for one selection (the clipboard, the primary selection).
struct Blocks {
    HGLOBAL owned = nullptr;      // the last block given to the program's Set call
    HGLOBAL handedOut = nullptr;  // the block the Get call returned
};

struct ClipboardState {
    bool open = false;
    Blocks clipboard;
    Blocks primary;
};
ClipboardState state;

void FreeBlock(HGLOBAL& block) {
    if (block) GlobalFree(block);
    block = nullptr;
}

void FreeBlocks(Blocks& blocks) {
    FreeBlock(blocks.owned);
    FreeBlock(blocks.handedOut);
}

// Hands the text of `data` to the backend through `set` and keeps the block.
HGLOBAL Take(Blocks& blocks, HGLOBAL data, void (*set)(const char*, size_t)) {
    if (const char* text = static_cast<const char*>(GlobalLock(data))) {
        set(text, strnlen(text, GlobalSize(data)));
        GlobalUnlock(data);
    }
    if (blocks.owned != data) FreeBlock(blocks.owned);
    blocks.owned = data;
    return data;
}

// A new block with the backend's text from `get`, or null when it has none.
HGLOBAL HandOut(Blocks& blocks, bool (*get)(std::string*)) {
    std::string text;
    if (!get(&text)) return nullptr;
    FreeBlock(blocks.handedOut);
    blocks.handedOut = GlobalAlloc(GMEM_MOVEABLE, DWORD(text.size() + 1));
    if (char* copy = static_cast<char*>(GlobalLock(blocks.handedOut))) {
        std::memcpy(copy, text.c_str(), text.size() + 1);
        GlobalUnlock(blocks.handedOut);
    }
    return blocks.handedOut;
}

}  // namespace

void core::ResetClipboard() {
    FreeBlocks(state.clipboard);
    FreeBlocks(state.primary);
    state = {};
}

BOOL OpenClipboard(HWND) {
    if (state.open) return FALSE;
    core::EnsureBackend();
    state.open = true;
    return TRUE;
}

BOOL EmptyClipboard() {
    if (!state.open) return FALSE;
    FreeBlock(state.clipboard.owned);
    backend::SetClipboardText("", 0);
    return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    if (!state.open || format != CF_TEXT || !data) return nullptr;
    return Take(state.clipboard, data, backend::SetClipboardText);
}

HGLOBAL GetClipboardData(UINT format) {
    if (!state.open || format != CF_TEXT) return nullptr;
    return HandOut(state.clipboard, backend::GetClipboardText);
}

BOOL CloseClipboard() {
    if (!state.open) return FALSE;
    FreeBlock(state.clipboard.handedOut);
    state.open = false;
    return TRUE;
}

HGLOBAL SetPrimarySelectionData(UINT format, HGLOBAL data) {
    if (format != CF_TEXT || !data) return nullptr;
    core::EnsureBackend();
    return Take(state.primary, data, backend::SetPrimaryText);
}

HGLOBAL GetPrimarySelectionData(UINT format) {
    if (format != CF_TEXT) return nullptr;
    core::EnsureBackend();
    return HandOut(state.primary, backend::GetPrimaryText);
}
