// The program's entry point, start-up order and message loop.
#pragma once
#include "platform/user.h"

constexpr const char* ProductName = "Orvandale";
constexpr const char* VersionText = "0.9.0.2";

// The exit codes of the program: each start-up step that can fail has its own.
enum ExitCode : int {
    ExitNormal = 0,
    ExitNoTransport = 1,
    ExitNoScreen = 2,
    ExitNoHost = 3,
    ExitNoConnection = 4,
};
struct ExitCodeMeaning {
    ExitCode code;
    const char* meaning;
};
// What --help and the manual say of each.
inline constexpr ExitCodeMeaning exitCodes[] = {
    {ExitNormal, "normal end: the window was closed, or the host ended the connection"},
    {ExitNoTransport, "the sockets could not be started"},
    {ExitNoScreen, "the screen buffer or the terminal window could not be set up"},
    {ExitNoHost, "no host: the Connect dialog was cancelled, or the command line was not usable"},
    {ExitNoConnection, "the connection could not be opened"},
};

struct AppState {
    HINSTANCE appInstance = nullptr;   // module instance; resources, dialogs, the icon
    HWND mainWindow = nullptr;         // the terminal window
    HACCEL accelerators = nullptr;     // the "quickkeys" table
    HINSTANCE ctl3dLibrary = nullptr;  // the optional 3-D control library
};
extern AppState app;

// The entry point: returns the exit code 0 to 4.
// "--help" or "--version" as the only argument is answered on standard output
// before anything else starts (no window, no display needed), with exit code 0.
int OrvandaleMain(HINSTANCE instance, HINSTANCE previous, int argc, const char* const* argv, int showCode);
int InitScreen(const char* settingsFile, HINSTANCE instance, HINSTANCE previous);
int DefineWindowClasses(HINSTANCE instance);
int CreateTerminalWindow(HINSTANCE instance);
int StartCtl3d(HINSTANCE instance);
int EnableCtl3dAutoSubclass(HINSTANCE instance);
int SubclassCtl3d(HWND window, WORD kinds);
int StopCtl3d(HINSTANCE instance);
