// Test API: answers for the font and colour choosers of the headless backend.
#pragma once
#include <functional>

#include "platform/gdi.h"

namespace headless {
// The handler fills the record as a user's choice would and returns TRUE, or
// returns FALSE for a cancel. Without a handler the choosers report a cancel.
void SetChooseFontHandler(std::function<BOOL(CHOOSEFONT*)> handler);
void SetChooseColorHandler(std::function<BOOL(CHOOSECOLOR*)> handler);
void ResetChoosers();
}  // namespace headless
