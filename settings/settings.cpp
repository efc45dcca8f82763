#include "settings/settings.h"

Settings settings;
TerminalFonts terminalFonts;
SettingsStore settingsStore;
