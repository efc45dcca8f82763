/*
 * Puts the program back to its starting state inside one process, then lets a test prepare
 * settings files and call the program's entry point. ResetProgramState comes first: it releases
 * windows, fonts and the screen while the records still hold their handles, then clears the
 * records and points XDG_CONFIG_HOME at a new folder. SettingsPath builds on the folder it
 * returns, and a file written there before RunOrvandale is in place when the program starts.
 */
#include "tests/support/program_state.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/connection.h"
#include "net/hosts.h"
#include "net/transport.h"
#include "platform/headless.h"
#include "platform/headless_choosers.h"
#include "platform/gdi.h"
#include "platform/headless_net.h"
#include "platform/headless_print.h"
#include "platform/resource.h"
#include "print/print.h"
#include "resources/resources.h"
#include "settings/settings.h"
#include "settings/setup.h"
#include "shell/app.h"
#include "shell/mainwindow.h"
#include "telnet/filter.h"
#include "terminal/display.h"
#include "terminal/interpreter.h"
#include "terminal/screen.h"
#include "terminal/selection.h"

namespace {

// The settings folder of the test before; removed when the next one is made
// and when the process ends.
struct ConfigHomes {
    std::string previous;
    ~ConfigHomes() {
        // The overload with an error code does not throw, and a throw from this destructor would
        // end the process.
        std::error_code ignored;
        if (!previous.empty()) std::filesystem::remove_all(previous, ignored);
    }
};
ConfigHomes homes;

std::string NewConfigHome() {
    if (!homes.previous.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(homes.previous, ignored);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvandale-test-XXXXXX";
    std::string path = pattern;
    // mkdtemp replaces the X's in `path` itself, so `path` then names the new folder while
    // `pattern` keeps the template.
    if (!mkdtemp(path.data())) return pattern;
    homes.previous = path;
    return path;
}

}  // namespace

std::string ResetProgramState() {
    // A window left by a test (or by a start-up that failed, whose window goes
    // with the process) is destroyed as the program would, so its fonts go too.
    if (app.mainWindow && IsWindow(app.mainWindow)) DestroyWindow(app.mainWindow);
    // Must come before `terminalFonts` and `setup` are cleared below, which would lose the
    // handles.
    for (HFONT* font : {&terminalFonts.normalFont, &terminalFonts.boldFont, &setup.previewFont})
        if (*font) DeleteObject(*font);
    headless::Reset();
    headless::ResetChoosers();
    headless::ResetNet();
    headless::ResetPrint();
    if (screenBuffer) FreeScreen();
    app = {};
    mainWindowState = {};
    terminal = {};
    interpreter = {};
    receiveFilter = {};
    display = {};
    settings = {};
    terminalFonts = {};
    settingsStore = {};
    connection = {};
    transport = {};
    hostChoice = {};
    selection = {};
    setup = {};
    printCapture = {};
    printing = {};
    std::string home = NewConfigHome();
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    return home;
}

std::string SettingsPath(const std::string& configHome) { return configHome + "/orvandale/telnet.ini"; }

void WriteFile(const std::string& path, const std::string& text) {
    // An output stream does not create folders, and a new settings home has no subfolder yet.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int RunOrvandale(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"orvandale"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    // The closing null is not counted: one argument makes three entries and a count of 2.
    argv.push_back(nullptr);
    HINSTANCE instance = CreateModuleInstance(&orvandaleResources);
    return OrvandaleMain(instance, nullptr, int(argv.size() - 1), argv.data(), SW_SHOWNORMAL);
}
