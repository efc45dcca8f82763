#include "platform/core/choosers.h"

ChooserHooks chooserHooks;

BOOL ChooseFont(CHOOSEFONT* record) {
    return record && chooserHooks.chooseFont ? chooserHooks.chooseFont(record) : FALSE;
}

BOOL ChooseColor(CHOOSECOLOR* record) {
    return record && chooserHooks.chooseColor ? chooserHooks.chooseColor(record) : FALSE;
}
