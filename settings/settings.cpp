#include "settings/settings.h"

#include <cstdint>

#include "platform/gdi.h"
#include "platform/kernel.h"

Settings settings;
TerminalFonts terminalFonts;
SettingsStore settingsStore;

namespace {

constexpr const char* Section = "Settings";
constexpr int ColourTextSize = 40;  // a colour value is read as at most 39 characters

// The terminal flags in the order LoadSettings reads them, with the key as read
// (the Setup dialog writes two of them in another letter case).
struct FlagKey {
    uint16_t Settings::*field;
    const char* key;
};
constexpr FlagKey flagKeys[] = {
    {&Settings::CRLFTranslation, "CRLFTranslation"},
    {&Settings::LocalEcho, "LocalEcho"},
    {&Settings::AutoExit, "autoexit"},
    {&Settings::wrap, "wrap"},
    {&Settings::MaximizeOnStart, "MaximizeOnStart"},
};

constexpr bool IsColourSeparator(char c) { return c == ',' || c == ' '; }

// A decimal number as the C run-time's atoi reads it: leading white space, an
// optional sign, then digits; only the low 8 bits are kept.
BYTE ColourComponent(const char* item) {
    while (*item == ' ' || (*item >= '\t' && *item <= '\r')) ++item;
    bool negative = false;
    if (*item == '-' || *item == '+') negative = *item++ == '-';
    uint32_t value = 0;
    for (; *item >= '0' && *item <= '9'; ++item) value = value * 10 + uint32_t(*item - '0');
    return BYTE(negative ? 0u - value : value);
}

void ReadColour(const char* key, const char* defaultText, COLORREF fallback, COLORREF* colour) {
    char text[ColourTextSize];
    GetPrivateProfileString(Section, key, defaultText, text, sizeof text, settingsStore.file);
    if (!ParseColour(text, colour)) *colour = fallback;
}

// The cell is the extent of "W" in the normal font on the display.
void MeasureCell() {
    HDC display = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
    HGDIOBJ previous = SelectObject(display, terminalFonts.normalFont);
    const SIZE extent = GetTextExtent(display, "W", 1);
    terminalFonts.cellWidth = int16_t(extent.cx);
    terminalFonts.cellHeight = int16_t(extent.cy);
    SelectObject(display, previous);
    DeleteDC(display);
}

}  // namespace

bool ParseColour(const char* text, COLORREF* colour) {
    if (!text) return false;
    BYTE parts[3] = {};
    int items = 0;
    for (const char* at = text; *at && items < 3;) {
        while (IsColourSeparator(*at)) ++at;
        if (!*at) break;
        parts[items++] = ColourComponent(at);
        while (*at && !IsColourSeparator(*at)) ++at;
    }
    if (items < 3) return false;
    *colour = RGB(parts[0], parts[1], parts[2]);
    return true;
}

void LoadSettings() {
    const char* file = settingsStore.file;
    GetPrivateProfileString(Section, "font", "Courier New", settings.font, sizeof settings.font, file);
    settings.fontsize = int16_t(GetPrivateProfileInt(Section, "fontsize", 12, file));
    ReadColour("fgcolor", "0,0,0", RGB(0, 0, 0), &settings.fgcolor);
    ReadColour("bgcolor", "255,255,255", RGB(255, 255, 255), &settings.bgcolor);
    for (const FlagKey& flag : flagKeys)
        settings.*flag.field = uint16_t(GetPrivateProfileInt(Section, flag.key, 0, file));

    terminalFonts.normalFont = CreateFont(settings.fontsize, 0, 0, 0, FW_DONTCARE, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                                          FIXED_PITCH, settings.font);
    terminalFonts.boldFont = CreateFont(settings.fontsize, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0,
                                        DEFAULT_PITCH, settings.font);
    MeasureCell();
}
