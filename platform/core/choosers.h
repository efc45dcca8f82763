// Internal: the common choosers are shown by the backend; a backend that has
// none leaves a hook empty and the chooser reports a cancel.
#pragma once
#include <functional>

#include "platform/gdi.h"

struct ChooserHooks {
    std::function<BOOL(CHOOSEFONT*)> chooseFont;
    std::function<BOOL(CHOOSECOLOR*)> chooseColor;
    std::function<BOOL(PRINTDLG*)> printDlg;
};
extern ChooserHooks chooserHooks;
