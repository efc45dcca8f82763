// The program's entry point, start-up order and message loop.
#pragma once
#include "platform/user.h"

constexpr const char* ProductName = "Orvandale";
constexpr const char* VersionText = "0.9.0.2";

struct AppState {
    HINSTANCE appInstance = nullptr;   // module instance; resources, dialogs, the icon
    HWND mainWindow = nullptr;         // the terminal window
    HACCEL accelerators = nullptr;     // the "quickkeys" table
    HINSTANCE ctl3dLibrary = nullptr;  // the optional 3-D control library
};
extern AppState app;

// The entry point: returns the exit code 0 to 4.
int OrvandaleMain(HINSTANCE instance, HINSTANCE previous, int argc, const char* const* argv, int showCode);
int InitScreen(const char* settingsFile, HINSTANCE instance, HINSTANCE previous);
int DefineWindowClasses(HINSTANCE instance);
int CreateTerminalWindow(HINSTANCE instance);
int StartCtl3d(HINSTANCE instance);
int EnableCtl3dAutoSubclass(HINSTANCE instance);
int SubclassCtl3d(HWND window, WORD kinds);
int StopCtl3d(HINSTANCE instance);
