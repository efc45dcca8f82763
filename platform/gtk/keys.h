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
// The character a key or an input method types, in the layer's character set
// (Latin-1): printable characters up to 255; 0 for the others, which are not typed.
BYTE TypedCharacter(gunichar c);
// Whether the key goes through the input method first: keys that can type or
// compose (letters, digits, punctuation, dead keys, the compose key, Space, which
// completes a dead key). The program's own keys (the named keys, and anything
// with Ctrl or Alt held) never do, so the method can neither take nor delay them.
bool CanCompose(guint keyval, guint baseKeyval, unsigned modifiers);
