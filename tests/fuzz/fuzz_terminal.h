// The program's terminal window on the headless backend, as the fuzz targets
// that drive it start it once: an empty settings folder of its own (`configHome`
// is a mkdtemp pattern), the screen buffer and the window, active and painted.
#pragma once
#include <cstdlib>
#include <unistd.h>

#include "platform/headless.h"
#include "resources/resources.h"
#include "shell/app.h"
#include "terminal/screen.h"

inline void StartFuzzedTerminal(char* configHome) {
    if (!mkdtemp(configHome)) std::abort();
    setenv("XDG_CONFIG_HOME", configHome, 1);
    headless::Reset();
    if (!InitScreen("telnet.ini", CreateModuleInstance(&orvandaleResources), nullptr)) std::abort();
    headless::Activate(app.mainWindow);
    headless::Pump();
}

// At exit, before the leak check: the windows and their surfaces go, and the folder.
inline void EndFuzzedTerminal(const char* configHome) {
    FreeScreen();
    headless::Reset();
    rmdir(configHome);
}
