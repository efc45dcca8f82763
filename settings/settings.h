// The Settings section of telnet.ini, the terminal fonts and the character cell.
#pragma once
#include <cstdint>

#include "platform/types.h"

struct Settings {
    char font[80] = "Courier New";  // face name of the terminal font
    int16_t fontsize = 12;          // height passed to CreateFont
    COLORREF fgcolor = RGB(0, 0, 0);
    COLORREF bgcolor = RGB(255, 255, 255);
    uint16_t wrap = 0;              // also the terminal's wrap flag
    uint16_t LocalEcho = 0;
    uint16_t CRLFTranslation = 0;
    uint16_t AutoExit = 0;
    uint16_t MaximizeOnStart = 0;
};
extern Settings settings;

// Values derived by LoadSettings.
struct TerminalFonts {
    HFONT normalFont = nullptr;
    HFONT boldFont = nullptr;
    int16_t cellWidth = 8;
    int16_t cellHeight = 16;
};
extern TerminalFonts terminalFonts;

// The settings file name kept by InitScreen for the settings operations.
struct SettingsStore {
    char file[100] = "telnet.ini";
};
extern SettingsStore settingsStore;

void LoadSettings();
// Parses "r,g,b" (commas and blanks separate); false with fewer than three items.
bool ParseColour(const char* text, COLORREF* colour);
