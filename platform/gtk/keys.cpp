// Desktop keys to virtual keys: a table for the named keys, letters and digits
// by their upper-case codes. The character follows what a terminal user expects:
// Ctrl+letter gives 1 to 26, Return 13, BackSpace 8, Tab 9, Escape 27, a
// printable key its Latin-1 code; keys without a character give 0. Ctrl with
// any other key, and Ctrl+Alt with any key, give none (as on a US layout).
#include "platform/gtk/keys.h"

#include "platform/core/backend.h"
#include "platform/user.h"

namespace {

struct NamedKey {
    guint keyval;
    WORD virtualKey;
    BYTE character;
};

constexpr NamedKey namedKeys[] = {
    {GDK_KEY_Return, VK_RETURN, 13},      {GDK_KEY_KP_Enter, VK_RETURN, 13},   {GDK_KEY_ISO_Enter, VK_RETURN, 13},
    {GDK_KEY_BackSpace, VK_BACK, 8},      {GDK_KEY_Tab, VK_TAB, 9},            {GDK_KEY_ISO_Left_Tab, VK_TAB, 9},
    {GDK_KEY_KP_Tab, VK_TAB, 9},          {GDK_KEY_Escape, VK_ESCAPE, 27},     {GDK_KEY_Delete, VK_DELETE, 0},
    {GDK_KEY_KP_Delete, VK_DELETE, 0},    {GDK_KEY_Insert, VK_INSERT, 0},      {GDK_KEY_KP_Insert, VK_INSERT, 0},
    {GDK_KEY_Home, VK_HOME, 0},           {GDK_KEY_KP_Home, VK_HOME, 0},       {GDK_KEY_End, VK_END, 0},
    {GDK_KEY_KP_End, VK_END, 0},          {GDK_KEY_Page_Up, VK_PRIOR, 0},      {GDK_KEY_KP_Page_Up, VK_PRIOR, 0},
    {GDK_KEY_Page_Down, VK_NEXT, 0},      {GDK_KEY_KP_Page_Down, VK_NEXT, 0},  {GDK_KEY_Left, VK_LEFT, 0},
    {GDK_KEY_KP_Left, VK_LEFT, 0},        {GDK_KEY_Up, VK_UP, 0},              {GDK_KEY_KP_Up, VK_UP, 0},
    {GDK_KEY_Right, VK_RIGHT, 0},         {GDK_KEY_KP_Right, VK_RIGHT, 0},     {GDK_KEY_Down, VK_DOWN, 0},
    {GDK_KEY_KP_Down, VK_DOWN, 0},        {GDK_KEY_F1, VK_F1, 0},              {GDK_KEY_F2, VK_F1 + 1, 0},
    {GDK_KEY_F3, VK_F1 + 2, 0},           {GDK_KEY_F4, VK_F1 + 3, 0},          {GDK_KEY_F5, VK_F1 + 4, 0},
    {GDK_KEY_F6, VK_F1 + 5, 0},           {GDK_KEY_F7, VK_F1 + 6, 0},          {GDK_KEY_F8, VK_F1 + 7, 0},
    {GDK_KEY_F9, VK_F1 + 8, 0},           {GDK_KEY_F10, VK_F10, 0},            {GDK_KEY_F11, VK_F1 + 10, 0},
    {GDK_KEY_F12, VK_F12, 0},             {GDK_KEY_Shift_L, VK_SHIFT, 0},      {GDK_KEY_Shift_R, VK_SHIFT, 0},
    {GDK_KEY_Control_L, VK_CONTROL, 0},   {GDK_KEY_Control_R, VK_CONTROL, 0},  {GDK_KEY_Alt_L, VK_MENU, 0},
    {GDK_KEY_Alt_R, VK_MENU, 0},          {GDK_KEY_Meta_L, VK_MENU, 0},        {GDK_KEY_Meta_R, VK_MENU, 0},
    {GDK_KEY_space, VK_SPACE, ' '},       {GDK_KEY_KP_Space, VK_SPACE, ' '},
    // The keypad with Num Lock on
    {GDK_KEY_KP_0, VK_NUMPAD0, '0'},      {GDK_KEY_KP_1, VK_NUMPAD0 + 1, '1'}, {GDK_KEY_KP_2, VK_NUMPAD0 + 2, '2'},
    {GDK_KEY_KP_3, VK_NUMPAD0 + 3, '3'},  {GDK_KEY_KP_4, VK_NUMPAD0 + 4, '4'}, {GDK_KEY_KP_5, VK_NUMPAD0 + 5, '5'},
    {GDK_KEY_KP_6, VK_NUMPAD0 + 6, '6'},  {GDK_KEY_KP_7, VK_NUMPAD0 + 7, '7'}, {GDK_KEY_KP_8, VK_NUMPAD0 + 8, '8'},
    {GDK_KEY_KP_9, VK_NUMPAD0 + 9, '9'},  {GDK_KEY_KP_Decimal, VK_DECIMAL, '.'},
    // and its operators
    {GDK_KEY_KP_Multiply, VK_MULTIPLY, '*'}, {GDK_KEY_KP_Add, VK_ADD, '+'},    {GDK_KEY_KP_Separator, VK_SEPARATOR, ','},
    {GDK_KEY_KP_Subtract, VK_SUBTRACT, '-'}, {GDK_KEY_KP_Divide, VK_DIVIDE, '/'},
};

// The punctuation keys by their unshifted keyval (the codes of a US layout).
struct PunctuationKey {
    guint keyval;
    WORD virtualKey;
};
constexpr PunctuationKey punctuationKeys[] = {
    {GDK_KEY_semicolon, 0xBA}, {GDK_KEY_equal, 0xBB},        {GDK_KEY_comma, 0xBC},
    {GDK_KEY_minus, 0xBD},     {GDK_KEY_period, 0xBE},       {GDK_KEY_slash, 0xBF},
    {GDK_KEY_grave, 0xC0},     {GDK_KEY_bracketleft, 0xDB},  {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bracketright, 0xDD}, {GDK_KEY_apostrophe, 0xDE},
};

const NamedKey* FindNamed(guint keyval) {
    for (const NamedKey& key : namedKeys)
        if (key.keyval == keyval) return &key;
    return nullptr;
}

BYTE PrintableCharacter(guint keyval) { return TypedCharacter(gdk_keyval_to_unicode(keyval)); }

WORD VirtualKeyOf(guint base) {
    const guint lower = gdk_keyval_to_lower(base);
    if (lower >= GDK_KEY_a && lower <= GDK_KEY_z) return WORD('A' + (lower - GDK_KEY_a));
    if (base >= GDK_KEY_0 && base <= GDK_KEY_9) return WORD('0' + (base - GDK_KEY_0));
    for (const PunctuationKey& p : punctuationKeys)
        if (p.keyval == base) return p.virtualKey;
    return 0;
}

bool IsControlCharacter(BYTE c) { return c == 8 || c == 9 || c == 13 || c == 27; }

// The key as it types (the keypad's digit with Num Lock on), else as it is without modifiers.
const NamedKey* NamedKeyOf(guint keyval, guint baseKeyval) {
    const NamedKey* named = FindNamed(keyval);
    return named ? named : FindNamed(baseKeyval);
}

}  // namespace

BYTE TypedCharacter(gunichar c) { return c >= 32 && c <= 255 && c != 127 ? BYTE(c) : 0; }

bool CanCompose(guint keyval, guint baseKeyval, unsigned modifiers) {
    if (modifiers & (ModControl | ModAlt)) return false;
    const NamedKey* named = NamedKeyOf(keyval, baseKeyval);
    return !named || named->virtualKey == VK_SPACE;
}

TranslatedKey TranslateKey(guint keyval, guint baseKeyval, unsigned modifiers) {
    TranslatedKey result;
    if (const NamedKey* named = NamedKeyOf(keyval, baseKeyval))
        result = {named->virtualKey, named->character};
    else
        result = {VirtualKeyOf(baseKeyval), PrintableCharacter(keyval)};
    if (modifiers & ModControl) {
        if (modifiers & ModAlt) result.character = 0;
        else if (result.virtualKey >= 'A' && result.virtualKey <= 'Z') result.character = BYTE(result.virtualKey - 'A' + 1);
        else if (!IsControlCharacter(result.character)) result.character = 0;
    }
    // A key of another layout that still types a Latin-1 character.
    if (!result.virtualKey && result.character) result.virtualKey = WORD(0xE0);
    return result;
}
