// Internal: the common choosers are shown by the backend; a backend that has
// none leaves a hook empty and the chooser reports a cancel.
#pragma once
#include <functional>

#include "platform/core/window_internal.h"
#include "platform/gdi.h"

struct ChooserHooks {
    std::function<BOOL(CHOOSEFONT*)> chooseFont;
    std::function<BOOL(CHOOSECOLOR*)> chooseColor;
    std::function<BOOL(PRINTDLG*)> printDlg;
};
extern ChooserHooks chooserHooks;

// Runs a chooser modal to the record's owner, which is the active window while
// it is open; a missing hook or record is a cancel.
template <typename Record>
BOOL RunChooser(Record* record, const std::function<BOOL(Record*)>& hook) {
    if (!record || !hook) return FALSE;
    const core::NativeModal modal = core::BeginNativeModal(record->hwndOwner);
    const BOOL chosen = hook(record);
    core::EndNativeModal(modal);
    return chosen;
}
