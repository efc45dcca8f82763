// The headless backend reads a window's screen text as a reader would be given it.
#include <algorithm>

#include "platform/core/backend.h"
#include "platform/headless.h"

headless::ScreenTextState headless::ReadScreenText(HWND hwnd) {
    SCREENTEXT text;
    ScreenTextState state;
    if (!core::ScreenText(hwnd, &text)) return state;
    state.present = true;
    for (int r = 0; r < ScreenTextRows; ++r)
        state.rows.emplace_back(text.rows[r] ? reinterpret_cast<const char*>(text.rows[r]) : "",
                                text.rows[r] ? size_t(std::max(0, text.lengths[r])) : 0);
    state.cursorRow = text.cursorRow;
    state.cursorColumn = text.cursorColumn;
    state.selection = text.selection;
    state.cell = text.cell;
    return state;
}
