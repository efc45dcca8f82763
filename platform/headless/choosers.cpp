/*
 * Tests' chooser handlers go into the shared chooserHooks record; the reset empties all of it, the
 * print dialog's hook included.
 */
#include "platform/headless_choosers.h"

#include "platform/core/choosers.h"

namespace headless {
void SetChooseFontHandler(std::function<BOOL(CHOOSEFONT*)> handler) { chooserHooks.chooseFont = std::move(handler); }
void SetChooseColorHandler(std::function<BOOL(CHOOSECOLOR*)> handler) { chooserHooks.chooseColor = std::move(handler); }
void ResetChoosers() { chooserHooks = {}; }
}  // namespace headless
