#include "shell/app.h"

#include <cstdio>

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

void ShowStartupError(const char* text) { MessageBox(nullptr, text, "Error", StopIcon); }

// Looks an export of the 3-D control library up by name each time.
template <typename Function>
Function Ctl3dExport(const char* name) {
    if (!app.ctl3dLibrary) return nullptr;
    return reinterpret_cast<Function>(GetProcAddress(app.ctl3dLibrary, name));
}

bool LibraryFailed(HINSTANCE library) { return reinterpret_cast<uintptr_t>(library) < 32; }

void RunMessageLoop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (TranslateAccelerator(app.mainWindow, app.accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

}  // namespace

int OrvandaleMain(HINSTANCE instance, HINSTANCE previous, int argc, const char* const* argv, int) {
    char iniFile[16];
    std::snprintf(iniFile, sizeof iniFile, "%s", SettingsFileName);
    char banner[40];
    std::snprintf(banner, sizeof banner, "%s v%s\r\n", ProductName, VersionText);

    StartCtl3d(instance);
    EnableCtl3dAutoSubclass(instance);
    app.accelerators = LoadAccelerators(instance, "quickkeys");

    if (!StartTransport(iniFile)) {
        ShowStartupError("Cannot initiate transport");
        StopCtl3d(instance);
        return 1;
    }
    if (!InitScreen(iniFile, instance, previous)) {
        ShowStartupError("Cannot initiate screen");
        StopTransport();
        StopCtl3d(instance);
        return 2;
    }
    WriteText(banner);
    ShowTransportBanner();

    int parsed = ParseCommandLine(argc, argv);
    if (parsed != 1) {
        if (parsed == 0) ShowStartupError("Commandline error");
        StopTransport();
        FreeScreen();
        StopCtl3d(instance);
        return 3;
    }
    if (!OpenConnection()) {
        ShowStartupError("Cannot open the connection");
        StopTransport();
        FreeScreen();
        StopCtl3d(instance);
        return 4;
    }

    RunMessageLoop();
    StopTransport();
    FreeScreen();
    StopCtl3d(instance);
    return 0;
}

int InitScreen(const char* settingsFile, HINSTANCE instance, HINSTANCE previous) {
    display.viewTop = LiveViewTop;
    std::snprintf(settingsStore.file, sizeof settingsStore.file, "%s", settingsFile);
    if (!AllocateScreen()) return 0;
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
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = "telmenu";
    wc.lpszClassName = "DisplayEmulatorClass";
    if (!RegisterClass(&wc)) return 0;
    wc.lpfnWndProc = TEXTEXAMPLEWINDOWPROC;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = "TextExample";
    return RegisterClass(&wc) ? 1 : 0;
}

int CreateTerminalWindow(HINSTANCE instance) {
    app.appInstance = instance;
    app.mainWindow = CreateWindow("DisplayEmulatorClass", "Session", TerminalWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                  ScreenColumns * terminalFonts.cellWidth + 30,
                                  ScreenRows * terminalFonts.cellHeight + 50, nullptr, nullptr, instance, nullptr);
    if (!app.mainWindow) return 0;
    // A window that its creation handler maximised stays maximised: showing it
    // "normal" would restore it and undo the start-up setting.
    ShowWindow(app.mainWindow, IsZoomed(app.mainWindow) ? SW_SHOW : SW_SHOWNORMAL);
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
    if (auto unregister = Ctl3dExport<BOOL (*)(HINSTANCE)>("Ctl3dUnRegister")) result = unregister(instance);
    FreeLibrary(app.ctl3dLibrary);
    app.ctl3dLibrary = nullptr;
    return result;
}
