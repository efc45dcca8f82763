/*
 * Brings the program up in a fixed order, runs it and takes it down again. OrvandaleMain starts
 * the 3-D controls, the transport and the screen, then obtains a host and opens the connection; a
 * step that fails undoes the earlier ones and returns its own exit code. InitScreen has an inner
 * order, since the window's size depends on the font cell measured while loading settings. Handles
 * that outlive a step are kept in app, which other code such as the Setup dialog reads. The 3-D
 * library is optional: without it, its functions return 0.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstring>

#include "net/hosts.h"
#include "net/transport.h"
#include "platform/kernel.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "shell/mainwindow.h"
#include "terminal/display.h"
#include "terminal/screen.h"

AppState app;

namespace {

constexpr const char* SettingsFileName = "telnet.ini";
constexpr DWORD TerminalWindowStyle = 0x00EF0000;  // WS_OVERLAPPEDWINDOW with WS_VSCROLL
constexpr UINT StopIcon = MB_ICONHAND;

// The message box has no owner, so it also works before the main window exists.
void ShowStartupError(const char* text) { MessageBox(nullptr, text, "Error", StopIcon); }

// The text stops at the "Exit status:" heading because WriteUsage appends one line for each entry
// of exitCodes.
constexpr const char* UsageText =
    "Usage: orvandale [HOST [PORT]]\n"
    "       orvandale HOST:PORT\n"
    "       orvandale telnet://[USER@]HOST[:PORT][/]\n"
    "       orvandale --help | --version\n"
    "\n"
    "A Telnet client with a VT100 terminal: one window, one connection.\n"
    "Without a host, the Connect dialog asks for one. PORT is 23 unless given.\n"
    "HOST is a name, a dotted IPv4 address or an IPv6 address: ::1, or in\n"
    "brackets as [::1] and [::1]:PORT. A user in a telnet URL is ignored.\n"
    "\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Settings and the hosts used last: telnet.ini in $XDG_CONFIG_HOME/orvandale/\n"
    "(by default ~/.config/orvandale/).\n"
    "\n"
    "Exit status:\n";

void WriteOut(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(std::strlen(text)), &written, nullptr);
}

void WriteUsage() {
    WriteOut(UsageText);
    for (const ExitCodeMeaning& exit : exitCodes) {
        // The longest meaning has 77 characters, so its line fits; a text too long for the buffer
        // would be cut and lose its newline.
        char line[120];
        std::snprintf(line, sizeof line, "  %d  %s\n", int(exit.code), exit.meaning);
        WriteOut(line);
    }
    WriteOut("\nSee orvandale(1) for the keys, the menus and telnet.ini.\n");
}

// --help and --version, when one of them is the only argument: true once answered.
bool AnswerInformationOption(int argc, const char* const* argv) {
    // The count includes the program name, so 2 means exactly one argument. Anything else is left
    // to ParseCommandLine.
    if (argc != 2) return false;
    if (std::strcmp(argv[1], "--help") == 0) {
        WriteUsage();
        return true;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        char line[40];
        std::snprintf(line, sizeof line, "%s %s\n", ProductName, VersionText);
        WriteOut(line);
        return true;
    }
    return false;
}

// Looks an export of the 3-D control library up by name each time.
template <typename Function>
Function Ctl3dExport(const char* name) {
    // A missing library and a missing export both give null, which the callers turn into a result
    // of 0.
    if (!app.ctl3dLibrary) return nullptr;
    // The cast is unchecked: the caller's function type must match the export it names.
    return reinterpret_cast<Function>(GetProcAddress(app.ctl3dLibrary, name));
}

// By the Windows convention for LoadLibrary, values below 32 are error codes and not handles; null
// is covered too.
bool LibraryFailed(HINSTANCE library) { return reinterpret_cast<uintptr_t>(library) < 32; }

void RunMessageLoop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        // A translated key has already been sent to the main window as a command. Dispatching it
        // as well would let Alt+C also act as a menu key.
        if (TranslateAccelerator(app.mainWindow, app.accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

}  // namespace

int OrvandaleMain(HINSTANCE instance, HINSTANCE previous, int argc, const char* const* argv, int) {
    if (AnswerInformationOption(argc, argv)) return ExitNormal;
    char iniFile[16];
    std::snprintf(iniFile, sizeof iniFile, "%s", SettingsFileName);
    char banner[40];
    std::snprintf(banner, sizeof banner, "%s v%s\r\n", ProductName, VersionText);

    // The results of these two calls are not needed, as the program runs without the 3-D look.
    StartCtl3d(instance);
    EnableCtl3dAutoSubclass(instance);
    app.accelerators = LoadAccelerators(instance, "quickkeys");

    if (!StartTransport(iniFile)) {
        ShowStartupError("Cannot initiate transport");
        StopCtl3d(instance);
        return ExitNoTransport;
    }
    // InitScreen releases its own buffer when the window cannot be created, so this path does not
    // call FreeScreen.
    if (!InitScreen(iniFile, instance, previous)) {
        ShowStartupError("Cannot initiate screen");
        StopTransport();
        StopCtl3d(instance);
        return ExitNoScreen;
    }
    // Text can be written only now, after InitScreen has allocated the screen.
    WriteText(banner);
    ShowTransportBanner();

    int parsed = ParseCommandLine(argc, argv);
    // 1 means a host is known. 0 brings up an error message; other values end the program
    // silently, with the same exit code.
    if (parsed != 1) {
        if (parsed == 0) ShowStartupError("Commandline error");
        StopTransport();
        FreeScreen();
        StopCtl3d(instance);
        return ExitNoHost;
    }
    if (!OpenConnection()) {
        ShowStartupError("Cannot open the connection");
        StopTransport();
        FreeScreen();
        StopCtl3d(instance);
        return ExitNoConnection;
    }

    RunMessageLoop();
    StopTransport();
    FreeScreen();
    StopCtl3d(instance);
    return ExitNormal;
}

// The file name must be stored before LoadSettings reads it, and LoadSettings must run before the
// window is sized from the cell. Returns 1 on success and 0 on failure.
int InitScreen(const char* settingsFile, HINSTANCE instance, HINSTANCE previous) {
    display.viewTop = LiveViewTop;
    std::snprintf(settingsStore.file, sizeof settingsStore.file, "%s", settingsFile);
    if (!AllocateScreen()) return 0;
    // Classes are registered only when there is no previous instance; the process entry passes
    // null, so they are registered at each start.
    if (!previous) DefineWindowClasses(instance);
    LoadSettings();
    if (!CreateTerminalWindow(instance)) {
        FreeScreen();
        return 0;
    }
    return 1;
}

int DefineWindowClasses(HINSTANCE instance) {
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = MAINWINDOWPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, "Orvandale");
    wc.hCursor = LoadCursor(nullptr, IDC_IBEAM);
    // Without a background brush the system erases nothing; PaintPreview fills the preview's area
    // itself.
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = "telmenu";
    wc.lpszClassName = "DisplayEmulatorClass";
    if (!RegisterClass(&wc)) return 0;
    // The structure is used again, so the preview class keeps the icon, cursor and null brush set
    // above.
    wc.lpfnWndProc = TEXTEXAMPLEWINDOWPROC;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = "TextExample";
    return RegisterClass(&wc) ? 1 : 0;
}

int CreateTerminalWindow(HINSTANCE instance) {
    // CreateWindow sends WM_CREATE before it returns, so the instance is stored first;
    // app.mainWindow is not yet set while that handler runs.
    app.appInstance = instance;
    app.mainWindow = CreateWindow("DisplayEmulatorClass", "Session", TerminalWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  ScreenColumns * terminalFonts.cellWidth + 30,
                                  ScreenRows * terminalFonts.cellHeight + 50, nullptr, nullptr, instance, nullptr);
    if (!app.mainWindow) return 0;
    // A window that its creation handler maximised stays maximised: showing it
    // "normal" would restore it and undo the start-up setting.
    ShowWindow(app.mainWindow, IsZoomed(app.mainWindow) ? SW_SHOW : SW_SHOWNORMAL);
    // Paints the window at once instead of waiting for the message loop, which starts only after
    // the connection is opened.
    UpdateWindow(app.mainWindow);
    return 1;
}

int StartCtl3d(HINSTANCE instance) {
    HINSTANCE library = LoadLibrary("ctl3dv2.dll");
    if (LibraryFailed(library)) library = LoadLibrary("ctl3d.dll");
    if (LibraryFailed(library)) {
        app.ctl3dLibrary = nullptr;
        return 0;
    }
    // Must be stored before the next line, because Ctl3dExport looks the name up in
    // app.ctl3dLibrary.
    app.ctl3dLibrary = library;
    auto registerApp = Ctl3dExport<BOOL (*)(HINSTANCE)>("Ctl3dRegister");
    return registerApp ? registerApp(instance) : 0;
}

int EnableCtl3dAutoSubclass(HINSTANCE instance) {
    auto autoSubclass = Ctl3dExport<BOOL (*)(HINSTANCE)>("Ctl3dAutoSubClass");
    return autoSubclass ? autoSubclass(instance) : 0;
}

int SubclassCtl3d(HWND window, WORD kinds) {
    auto subclass = Ctl3dExport<BOOL (*)(HWND, WORD)>("Ctl3dSubclassDlg");
    return subclass ? subclass(window, kinds) : 0;
}

int StopCtl3d(HINSTANCE instance) {
    if (!app.ctl3dLibrary) return 0;
    int result = 0;
    // Unregistering comes before FreeLibrary, since the function's code lies inside the library.
    if (auto unregister = Ctl3dExport<BOOL (*)(HINSTANCE)>("Ctl3dUnRegister")) result = unregister(instance);
    FreeLibrary(app.ctl3dLibrary);
    // With the handle cleared, a second call returns 0 and the other 3-D functions do nothing.
    app.ctl3dLibrary = nullptr;
    return result;
}
