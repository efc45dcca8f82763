// Internal: desktop keys as the layer's virtual keys and characters.
#pragma once
#include <gdk/gdk.h>

#include "platform/types.h"

struct TranslatedKey {
    WORD virtualKey = 0;  // 0: a key the layer does not know
    BYTE character = 0;   // what the key produces, 0 for none
};

// `keyval` is what the event carries, `baseKeyval` the key's keyval without
// modifiers (the virtual key is the same with and without Shift).
TranslatedKey TranslateKey(guint keyval, guint baseKeyval, unsigned modifiers);
