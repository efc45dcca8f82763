// The common choosers: the backend shows them (a hook it fills), modal to their
// owner; the answer is the call's result, reported in the message trace with
// what was chosen.
#include "platform/core/choosers.h"

#include <string>

#include "platform/core/window_internal.h"

ChooserHooks chooserHooks;

namespace {

std::string ChosenFont(BOOL chosen, const CHOOSEFONT* record) {
    std::string line = "ChooseFont -> " + std::to_string(chosen);
    if (chosen && record->lpLogFont)
        line += std::string(" face=") + record->lpLogFont->lfFaceName + " height=" +
                std::to_string(record->lpLogFont->lfHeight) + " weight=" + std::to_string(record->lpLogFont->lfWeight);
    return line;
}

std::string ChosenColour(BOOL chosen, const CHOOSECOLOR* record) {
    std::string line = "ChooseColor -> " + std::to_string(chosen);
    if (chosen)
        line += " rgb=" + std::to_string(GetRValue(record->rgbResult)) + "," + std::to_string(GetGValue(record->rgbResult)) +
                "," + std::to_string(GetBValue(record->rgbResult));
    return line;
}

}  // namespace

BOOL ChooseFont(CHOOSEFONT* record) {
    const BOOL chosen = RunChooser(record, chooserHooks.chooseFont);
    if (record && core::Tracing()) core::TraceResult(ChosenFont(chosen, record));
    return chosen;
}

BOOL ChooseColor(CHOOSECOLOR* record) {
    const BOOL chosen = RunChooser(record, chooserHooks.chooseColor);
    if (record && core::Tracing()) core::TraceResult(ChosenColour(chosen, record));
    return chosen;
}
